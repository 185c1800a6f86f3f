// Whole-file conversion: a reader for the input, a writer for the format tag, and between them 16-bit mono PCM,
// resampled where their rates differ. It runs on the calling thread and raises Exception for errors. An error after
// the output was created leaves a valid file with the audio written so far.
#pragma once

#include <string>

namespace zelmo {

/// The sample rate counts for PCM output only; 0 keeps the input's.
void ConvertFile(const std::string& inPath, const std::string& outPath, int formatTag, int sampleRate);
void ConvertImage(const std::string& fileName, const void* data, unsigned size, const std::string& outPath,
                  int formatTag);

}  // namespace zelmo

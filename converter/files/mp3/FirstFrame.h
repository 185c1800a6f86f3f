// The search for the start of the audio, behind whatever tags and junk come first. Anything can look like one frame
// header, so it takes five frames in a row.
#pragma once

#include "converter/files/Input.h"

namespace zelmo {

inline constexpr char kUnreadableMp3[] = "cannot read/decode MP3 file";

/// Moves the input to the first frame; raises kUnreadableMp3 when there is none.
void FindFirstMpegFrameInMemory(MemoryInput& input);
/// The same, except that the last of the five frames may be cut off.
void FindFirstMpegFrameInFile(FileInput& input);

}  // namespace zelmo

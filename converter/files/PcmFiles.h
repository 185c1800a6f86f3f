// Linear PCM. The readers take WAV files of 8 or 16 bits and one or two channels, and headerless ".raw" files of
// 16-bit mono at 8000 Hz; the writer makes WAV files of 16-bit mono.
#pragma once

#include "converter/files/FileDecoder.h"
#include "converter/files/FileEncoder.h"

namespace zelmo {

class WavPCMFileEncoder final : public FileEncoder {
public:
    WavPCMFileEncoder();

    bool SupportsFormatTag(int formatTag) const override { return formatTag == WavTag::Pcm; }

private:
    WavFormat Start(FrameInfo& io) override { return PcmFormat(io.sampleRate); }
    void Encode(std::span<const int16_t> block, std::vector<uint8_t>& data) override;
};

class WavPCMFileDecoder final : public FileDecoder {
public:
    WavPCMFileDecoder();

private:
    SampleReaderPtr Recognise(const std::string& name, FileInput& input, FrameInfo& io) override;
};

class WavPCMFileMemoryDecoder final : public PlainMemoryDecoder {
public:
    WavPCMFileMemoryDecoder();

private:
    SampleReaderPtr Recognise(const std::string& name, MemoryInput& input, FrameInfo& io) override;
};

}  // namespace zelmo

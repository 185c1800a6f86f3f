// WAV files of A-law or µ-law: mono at 8000 Hz, a byte for each sample.
#pragma once

#include "common/G711.h"
#include "converter/files/FileDecoder.h"
#include "converter/files/FileEncoder.h"

namespace zelmo {

/// All that differs between the files of the two laws.
struct G711FileKind {
    const G711Law& law;
    WavFormat format;
    FileTexts encoderTexts;
    FileTexts decoderTexts;
};

extern const G711FileKind kG711AFiles;
extern const G711FileKind kG711UFiles;

/// Null unless the input's format is that kind's.
SampleReaderPtr RecogniseG711(const G711FileKind& kind, const std::optional<WavFormat>& format, Input& input,
                              FrameInfo& io);

template <const G711FileKind& kind>
class G711FileEncoder final : public FileEncoder {
public:
    G711FileEncoder() : FileEncoder(kind.encoderTexts) {}

    bool SupportsFormatTag(int formatTag) const override { return formatTag == kind.format.formatTag; }

private:
    WavFormat Start(FrameInfo& io) override {
        io.sampleRate = static_cast<int32_t>(kind.format.samplesPerSecond);
        return kind.format;
    }

    void Encode(std::span<const int16_t> block, std::vector<uint8_t>& data) override {
        for (const int16_t sample : block)
            data.push_back(kind.law.Encode(sample));
    }
};

template <const G711FileKind& kind>
class G711FileDecoder final : public FileDecoder {
public:
    G711FileDecoder() : FileDecoder(kind.decoderTexts) {}

private:
    SampleReaderPtr Recognise(const std::string& /*name*/, FileInput& input, FrameInfo& io) override {
        return RecogniseG711(kind, input.EnterRecordedWavData(), input, io);
    }
};

template <const G711FileKind& kind>
class G711FileMemoryDecoder final : public PlainMemoryDecoder {
public:
    G711FileMemoryDecoder() : PlainMemoryDecoder("decoder is disposed") {}

private:
    SampleReaderPtr Recognise(const std::string& /*name*/, MemoryInput& input, FrameInfo& io) override {
        return RecogniseG711(kind, input.EnterWavData(), input, io);
    }
};

using G711AFileEncoder = G711FileEncoder<kG711AFiles>;
using G711UFileEncoder = G711FileEncoder<kG711UFiles>;
using G711AFileDecoder = G711FileDecoder<kG711AFiles>;
using G711UFileDecoder = G711FileDecoder<kG711UFiles>;
using G711AFileMemoryDecoder = G711FileMemoryDecoder<kG711AFiles>;
using G711UFileMemoryDecoder = G711FileMemoryDecoder<kG711UFiles>;

}  // namespace zelmo

#include "converter/files/G711Files.h"

#include <algorithm>

namespace zelmo {

constexpr G711FileKind kG711AFiles{.law = kALaw,
                                   .format = kALawFormat,
                                   .encoderTexts = {{"G711A encoder is already created", "G711A encoder is disposed",
                                                     "G711A encoder is already disposed"},
                                                    "cannot open file '%s' to write G711A file",
                                                    "cannot write G711A wave data to file"},
                                   .decoderTexts = {{"G711A decoder is already created", "G711A decoder is disposed",
                                                     "G711A decoder is already disposed"},
                                                    "cannot open file '%s' to decode G711A file",
                                                    "cannot read G711A wave data from file"}};

constexpr G711FileKind kG711UFiles{.law = kMuLaw,
                                   .format = kMuLawFormat,
                                   .encoderTexts = {{"G711U encoder is already created", "G711U encoder is disposed",
                                                     "G711U encoder is already disposed"},
                                                    "cannot open file '%s' to write G711U file",
                                                    "cannot write G711U wave data to file"},
                                   .decoderTexts = {{"G711U decoder is already created", "G711U decoder is disposed",
                                                     "G711U decoder is already disposed"},
                                                    "cannot open file '%s' to decode G711U file",
                                                    "cannot read G711U wave data from file"}};

namespace {

class G711Reader final : public SampleReader {
public:
    G711Reader(const G711Law& law, Input& input, int blockSamples)
        : law_(law), input_(input), blockSamples_(blockSamples) {}

    int Read(int16_t* pcm) override {
        const std::span<const uint8_t> codes = input_.Take(blockSamples_);
        std::transform(codes.begin(), codes.end(), pcm, [this](uint8_t code) { return law_.Decode(code); });
        return static_cast<int>(codes.size());
    }

private:
    const G711Law& law_;
    Input& input_;
    int blockSamples_;
};

/// The fields that follow from these are not looked at.
bool IsAlike(const WavFormat& a, const WavFormat& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels && a.bitsPerSample == b.bitsPerSample &&
           a.samplesPerSecond == b.samplesPerSecond;
}

}  // namespace

SampleReaderPtr RecogniseG711(const G711FileKind& kind, const std::optional<WavFormat>& format, Input& input,
                              FrameInfo& io) {
    if (!format || !IsAlike(*format, kind.format))
        return nullptr;
    io.sampleRate = static_cast<int32_t>(format->samplesPerSecond);
    return std::make_unique<G711Reader>(kind.law, input, io.frameSamples);
}

}  // namespace zelmo

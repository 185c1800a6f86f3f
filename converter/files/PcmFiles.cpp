#include "converter/files/PcmFiles.h"

namespace zelmo {
namespace {

constexpr FileTexts kEncoderTexts{
    {"wav pcm encoder is already created", "wav pcm encoder is disposed", "wav pcm encoder is already disposed"},
    "cannot open file '%s' to write pcm wav file",
    "cannot write pcm wave data to file"};
constexpr FileTexts kDecoderTexts{
    {"wav pcm decoder is already created", "wav pcm decoder is disposed", "wav pcm decoder is already disposed"},
    "cannot open file '%s' to decode pcm wav file",
    "cannot read pcm wave data from file"};

constexpr WavFormat kRawFormat = PcmFormat(8000);

/// On the scale of 16 bits. Samples of one byte are unsigned, those of two signed and little-endian.
template <int width>
int SampleAt(const uint8_t* bytes) {
    if constexpr (width == 1)
        return (bytes[0] - 128) * 256;
    else
        return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

template <int width, int channels>
class PcmReader final : public SampleReader {
public:
    PcmReader(Input& input, int blockSamples) : input_(input), blockSamples_(blockSamples) {}

    int Read(int16_t* pcm) override {
        const std::span<const uint8_t> bytes = input_.Take(blockSamples_ * kStride);
        const int count = static_cast<int>(bytes.size() / kStride);
        for (int i = 0; i < count; ++i) {
            const uint8_t* first = &bytes[i * kStride];
            const int left = SampleAt<width>(first);
            pcm[i] = static_cast<int16_t>(channels == 1 ? left : (left + SampleAt<width>(first + width)) / 2);
        }
        return count;
    }

private:
    static constexpr size_t kStride = width * channels;

    Input& input_;
    int blockSamples_;
};

template <int width>
SampleReaderPtr MakeReader(int channels, Input& input, int blockSamples) {
    if (channels == 1)
        return std::make_unique<PcmReader<width, 1>>(input, blockSamples);
    return std::make_unique<PcmReader<width, 2>>(input, blockSamples);
}

bool IsAccepted(const WavFormat& format) {
    return format.formatTag == WavTag::Pcm && (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16);
}

SampleReaderPtr RecognisePcm(const std::string& name, Input& input, FrameInfo& io) {
    const std::optional<WavFormat> format = EndsWithNoCase(name, ".raw") ? kRawFormat : input.EnterWavData();
    if (!format || !IsAccepted(*format))
        return nullptr;
    io.sampleRate = static_cast<int32_t>(format->samplesPerSecond);
    return (format->bitsPerSample == 8 ? MakeReader<1> : MakeReader<2>)(format->channels, input, io.frameSamples);
}

}  // namespace

WavPCMFileEncoder::WavPCMFileEncoder() : FileEncoder(kEncoderTexts) {}

void WavPCMFileEncoder::Encode(std::span<const int16_t> block, std::vector<uint8_t>& data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    data.insert(data.end(), bytes, bytes + block.size_bytes());
}

WavPCMFileDecoder::WavPCMFileDecoder() : FileDecoder(kDecoderTexts) {}

SampleReaderPtr WavPCMFileDecoder::Recognise(const std::string& name, FileInput& input, FrameInfo& io) {
    return RecognisePcm(name, input, io);
}

WavPCMFileMemoryDecoder::WavPCMFileMemoryDecoder() : PlainMemoryDecoder(kDecoderTexts.state.disposed) {}

SampleReaderPtr WavPCMFileMemoryDecoder::Recognise(const std::string& name, MemoryInput& input, FrameInfo& io) {
    return RecognisePcm(name, input, io);
}

}  // namespace zelmo

#include "converter/files/mp3/MP3Files.h"

#include <vector>

#include "converter/files/mp3/FirstFrame.h"
#include "converter/files/mp3/MP3Decoder.h"

namespace zelmo {
namespace {

constexpr char kEnding[] = ".mp3";
constexpr FileTexts kTexts{
    {"MP3 decoder is already created", "MP3 decoder is disposed", "MP3 decoder is already disposed"},
    "cannot open file '%s' to decode MP3 file",
    kUnreadableMp3};

/// open and decodeFrame are the members of MP3Decoder for the kind of input.
template <class InputKind, auto open, auto decodeFrame>
class Mp3Reader final : public SampleReader {
public:
    Mp3Reader(const std::string& moduleFolder, InputKind& input) : decoder_(moduleFolder), input_(input) {}

    static SampleReaderPtr Recognise(const std::string& moduleFolder, InputKind& input, FrameInfo& io) {
        auto reader = std::make_unique<Mp3Reader>(moduleFolder, input);
        const auto [format, frameBytes] = (reader->decoder_.*open)(input);
        if (format.bitsPerSample != 16 || (format.channels != 1 && format.channels != 2))
            return nullptr;
        reader->frameSamples_ = frameBytes / format.blockAlign;
        if (format.channels == 2)
            reader->stereo_.resize(frameBytes / sizeof(int16_t));
        io = {reader->frameSamples_, static_cast<int32_t>(format.samplesPerSecond)};
        return reader;
    }

    int Read(int16_t* pcm) override {
        if (!(decoder_.*decodeFrame)(input_, stereo_.empty() ? pcm : stereo_.data()))
            return 0;
        for (size_t i = 0; i < stereo_.size() / 2; ++i)
            pcm[i] = static_cast<int16_t>((stereo_[2 * i] >> 1) + (stereo_[2 * i + 1] >> 1));
        return frameSamples_;
    }

private:
    MP3Decoder decoder_;
    InputKind& input_;
    int frameSamples_ = 0;
    std::vector<int16_t> stereo_;  ///< empty for a mono stream
};

using FileReader = Mp3Reader<FileInput, &MP3Decoder::OpenFile, &MP3Decoder::DecodeFrameFromFile>;
using MemoryReader = Mp3Reader<MemoryInput, &MP3Decoder::OpenMemory, &MP3Decoder::DecodeFrameFromMemory>;

}  // namespace

MP3FileDecoder::MP3FileDecoder(std::string moduleFolder)
    : FileDecoder(kTexts), moduleFolder_(std::move(moduleFolder)) {}

bool MP3FileDecoder::AcceptsName(const std::string& name) const {
    return EndsWithNoCase(name, kEnding);
}

SampleReaderPtr MP3FileDecoder::Recognise(const std::string& /*name*/, FileInput& input, FrameInfo& io) {
    return FileReader::Recognise(moduleFolder_, input, io);
}

MP3FileMemoryDecoder::MP3FileMemoryDecoder(std::string moduleFolder)
    : MemoryDecoder(kTexts.state), moduleFolder_(std::move(moduleFolder)) {}

bool MP3FileMemoryDecoder::AcceptsName(const std::string& name) const {
    return EndsWithNoCase(name, kEnding);
}

SampleReaderPtr MP3FileMemoryDecoder::Recognise(const std::string& /*name*/, MemoryInput& input, FrameInfo& io) {
    return MemoryReader::Recognise(moduleFolder_, input, io);
}

}  // namespace zelmo

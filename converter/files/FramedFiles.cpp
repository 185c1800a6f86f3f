#include "converter/files/FramedFiles.h"

#include <algorithm>
#include <array>

#include "converter/codecs/G723Stream.h"
#include "converter/codecs/G729Stream.h"
#include "converter/codecs/g723/Frame.h"

namespace zelmo {

struct FramedFileKind {
    bool HasTag(int formatTag) const { return std::find(tags.begin(), tags.end(), formatTag) != tags.end(); }

    /// As written; its block align is the size of the largest frame.
    WavFormat format;
    /// Several vendors have registered a tag for the same frames.
    std::span<const int> tags;
    int frameSamples;
    size_t (*frameBytes)(uint8_t firstByte);
    std::unique_ptr<AudioEncoder> (*createEncoder)();
    std::unique_ptr<AudioDecoder> (*createDecoder)();
    FileTexts encoderTexts;
    FileTexts decoderTexts;
};

namespace {

template <class Base, class Codec>
std::unique_ptr<Base> CreateCodec() {
    return std::make_unique<Codec>();
}

constexpr std::array<int, 3> kG723Tags{WavTag::G723, 273, 291};
constexpr FramedFileKind kG723Files{
    .format = {WavTag::G723, 1, kCodecSampleRate, 787, 24, 0},
    .tags = kG723Tags,
    .frameSamples = g723::kFrameSamples,
    .frameBytes = [](uint8_t firstByte) { return g723::SizeOfFrame(g723::TypeOfFrame(firstByte)); },
    .createEncoder = CreateCodec<AudioEncoder, G723StreamEncoder>,
    .createDecoder = CreateCodec<AudioDecoder, G723StreamDecoder>,
    .encoderTexts = {{"G723 encoder is already created", "G723 encoder is disposed",
                      "G723 encoder is already disposed"},
                     "cannot open file '%s' to write G723 file",
                     "cannot write encoded G723.1 frame to file"},
    .decoderTexts = {
        {"G723 decoder is already created", "G723 decoder is disposed", "G723 decoder is already disposed"},
        "cannot open file '%s' to decode G723 file",
        "cannot read G723.1 frame from file"}};

constexpr std::array<int, 2> kG729Tags{WavTag::G729, 308};
constexpr FramedFileKind kG729Files{.format = {WavTag::G729, 1, kCodecSampleRate, 1000, kG729FrameBytes, 0},
                                    .tags = kG729Tags,
                                    .frameSamples = kG729FrameSamples,
                                    .frameBytes = [](uint8_t) -> size_t { return kG729FrameBytes; },
                                    .createEncoder = CreateCodec<AudioEncoder, G729StreamEncoder>,
                                    .createDecoder = CreateCodec<AudioDecoder, G729StreamDecoder>,
                                    .encoderTexts = {{"G729 encoder is already created", "G729 encoder is disposed",
                                                      "G729 encoder is already disposed"},
                                                     "cannot open file '%s' to write G729 file",
                                                     "cannot write encoded G729 frame to file"},
                                    .decoderTexts = {{"G729 decoder is already created", "G729 decoder is disposed",
                                                      "G729 decoder is already disposed"},
                                                     "cannot open file '%s' to decode G729 file",
                                                     "cannot read G729 frame from file"}};

class FrameReader final : public SampleReader {
public:
    FrameReader(const FramedFileKind& kind, Input& input)
        : kind_(kind), input_(input), decoder_(kind.createDecoder()) {}

    int Read(int16_t* pcm) override {
        const std::span<const uint8_t> first = input_.Peek(1);
        if (first.empty())
            return 0;
        const std::span<const uint8_t> frame = input_.Take(kind_.frameBytes(first[0]));
        return decoder_->Decode(frame.data(), frame.size(), pcm) ? kind_.frameSamples : 0;
    }

private:
    const FramedFileKind& kind_;
    Input& input_;
    std::unique_ptr<AudioDecoder> decoder_;
};

}  // namespace

FramedFileEncoder::FramedFileEncoder(const FramedFileKind& kind) : FileEncoder(kind.encoderTexts), kind_(kind) {}

bool FramedFileEncoder::SupportsFormatTag(int formatTag) const {
    return kind_.HasTag(formatTag);
}

int FramedFileEncoder::GetFrameSize() const {
    return kind_.frameSamples;
}

WavFormat FramedFileEncoder::Start(FrameInfo& io) {
    encoder_ = kind_.createEncoder();
    io = {kind_.frameSamples, kCodecSampleRate};
    return kind_.format;
}

void FramedFileEncoder::Encode(std::span<const int16_t> block, std::vector<uint8_t>& data) {
    const size_t start = data.size();
    unsigned length = kind_.format.blockAlign;
    data.resize(start + length);
    encoder_->Encode(block.data(), &data[start], &length);
    data.resize(start + length);
}

FramedFileDecoder::FramedFileDecoder(const FramedFileKind& kind) : FileDecoder(kind.decoderTexts), kind_(kind) {}

SampleReaderPtr FramedFileDecoder::Recognise(const std::string& /*name*/, FileInput& input, FrameInfo& io) {
    const std::optional<WavFormat> format = input.EnterRecordedWavData();
    if (!format || !kind_.HasTag(format->formatTag))
        return nullptr;
    io = {kind_.frameSamples, kCodecSampleRate};
    return std::make_unique<FrameReader>(kind_, input);
}

G723FileEncoder::G723FileEncoder() : FramedFileEncoder(kG723Files) {}
G729FileEncoder::G729FileEncoder() : FramedFileEncoder(kG729Files) {}
G723FileDecoder::G723FileDecoder() : FramedFileDecoder(kG723Files) {}
G729FileDecoder::G729FileDecoder() : FramedFileDecoder(kG729Files) {}

}  // namespace zelmo

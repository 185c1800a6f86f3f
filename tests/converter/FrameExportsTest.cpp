#include <array>
#include <future>

#include "interfaces/AudioConvertor.h"

extern "C" {
#include <bcg729/encoder.h>
}

#include "tests/converter/Fixture.h"
#include "tests/support/Allocations.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using testing::Each;

constexpr std::array kPayloadTypes{kPcmu, kG723, kPcma, kG729};

/// An encoder and a decoder of one payload type.
struct Codec {
    explicit Codec(int payloadType)
        : encoder(CreateEncoder(payloadType, nullptr)), decoder(CreateDecoder(payloadType, nullptr)) {}
    Codec(const Codec&) = delete;
    ~Codec() {
        DestroyEncoder(encoder);
        DestroyDecoder(decoder);
    }

    AudioEncoder* encoder;
    AudioDecoder* decoder;
};

TEST(FrameExports, TheLibraryExportsItsEightFunctionsOnly) {
    const std::string library = ZELMO_LIBRARY_DIR "/libZelmo.AudioConvertor.so";
    EXPECT_EQ(RunCommand({"nm", "-D", "--defined-only", "--just-symbols", library}),
              "ConvertAudioFile2\nConvertAudioFileFromMemory\nCreateDecoder\nCreateEncoder\nDecodeTo8kHzPCM\n"
              "DestroyDecoder\nDestroyEncoder\nEncodeFrom8kHzPCM\n");
}

TEST(FrameExports, ThePayloadTypeChoosesTheCodec) {
    constexpr int kUntouched = -7;
    for (const auto& [payloadType, frameSamples] :
         {std::pair{0, 80}, {4, 240}, {8, 80}, {18, 80}, {2, kUntouched}, {-1, kUntouched}, {256, kUntouched}}) {
        SCOPED_TRACE(payloadType);
        std::array samples{kUntouched, kUntouched};
        AudioEncoder* encoder = CreateEncoder(payloadType, &samples[0]);
        AudioDecoder* decoder = CreateDecoder(payloadType, &samples[1]);
        EXPECT_THAT(samples, Each(frameSamples));
        EXPECT_THAT((std::array{encoder == nullptr, decoder == nullptr}), Each(frameSamples == kUntouched));
        DestroyEncoder(encoder);
        DestroyDecoder(decoder);
    }
}

TEST(FrameExports, G711CodesEachSampleAndFillsShortPayloadsWithZeros) {
    EXPECT_EQ(Join(EncodeFrames(kPcma, {100, -100, 32767})), (Bytes{0xD3, 0x53, 0xAA} + Bytes(77, 0xD5)));
    EXPECT_EQ(Join(EncodeFrames(kPcmu, {100, -100, 32767})), (Bytes{0xF2, 0x72, 0x80} + Bytes(77, 0xFF)));

    Pcm aLaw{8, 32256, -5504};
    Pcm muLaw{32124, 0, -32124};
    aLaw.resize(160);
    muLaw.resize(160);
    EXPECT_EQ(DecodeFrames(kPcma, {{0xD5, 0xAA, 0x00}, {}}), aLaw);
    EXPECT_EQ(DecodeFrames(kPcmu, {{0x80, 0xFF, 0x00}, {}}), muLaw);
}

TEST(FrameExports, ARefusedFrameChangesNothing) {
    struct Case {
        int payloadType;
        unsigned frameBytes;
        unsigned refusedPayload;
    };
    const Pcm tone = Tone(440, 80);
    for (const auto [payloadType, frameBytes, refusedPayload] :
         {Case{kPcmu, 80, 81}, {kPcma, 80, 81}, {kG729, 10, 9}}) {
        SCOPED_TRACE(payloadType);
        const Codec codec(payloadType);
        Bytes frame(frameBytes, 0x11);
        unsigned length = frameBytes - 1;
        EXPECT_FALSE(EncodeFrom8kHzPCM(codec.encoder, tone.data(), frame.data(), &length));
        EXPECT_EQ(length, frameBytes - 1);
        EXPECT_THAT(frame, Each(0x11));
        length = frameBytes;
        EXPECT_TRUE(EncodeFrom8kHzPCM(codec.encoder, tone.data(), frame.data(), &length));
        EXPECT_EQ(frame, EncodeFrames(payloadType, tone).front());

        Pcm pcm = tone;
        EXPECT_FALSE(DecodeTo8kHzPCM(codec.decoder, Bytes(refusedPayload, 0x11).data(), refusedPayload, pcm.data()));
        EXPECT_EQ(pcm, tone);
    }
}

TEST(FrameExports, AnyBytesMayBeDecodedAndNoFrameAllocates) {
    const Pcm speech = Speech();
    const Bytes noise = RandomBytes(1 << 16, 1);
    for (const int payloadType : kPayloadTypes) {
        const Codec codec(payloadType);
        const size_t allocations = CountAllocations([&] {
            std::array<int16_t, 240> pcm{};
            std::array<uint8_t, 80> frame{};
            for (size_t i = 0; i < 500; ++i) {
                unsigned length = frame.size();
                EncodeFrom8kHzPCM(codec.encoder, &speech[i * pcm.size()], frame.data(), &length);
                DecodeTo8kHzPCM(codec.decoder, frame.data(), length, pcm.data());
                DecodeTo8kHzPCM(codec.decoder, &noise[i * 100], i % 100, pcm.data());
            }
        });
        EXPECT_EQ(allocations, 0) << payloadType;
    }
}

TEST(FrameExports, ObjectsWorkInParallel) {
    const Pcm speech = SpeechLasting(2);
    for (const int payloadType : kPayloadTypes) {
        const auto roundTrip = [&] { return DecodeFrames(payloadType, EncodeFrames(payloadType, speech)); };
        std::array others{std::async(std::launch::async, roundTrip), std::async(std::launch::async, roundTrip)};
        const Pcm ours = roundTrip();
        for (auto& other : others)
            EXPECT_EQ(other.get(), ours) << payloadType;
    }
}

TEST(G729, OurFramesDecodeToTheSpeechInFfmpeg) {
    const TemporaryFolder folder;
    const Pcm speech = Speech();
    const std::vector<Bytes> frames = EncodeFrames(kG729, speech);
    EXPECT_THAT(frames, Each(testing::SizeIs(10)));
    WriteFile(folder / "frames", Join(frames));
    RunCommand({"ffmpeg", "-nostdin", "-f", "g729", "-i", folder / "frames", "-f", "s16le", folder / "pcm"});
    const Pcm theirs = ToPcm(ReadFile(folder / "pcm"));
    ASSERT_EQ(theirs.size(), frames.size() * 80);

    // The codec's two high-pass filters turn the phase of a low voice, so the reference goes through them too.
    WriteFile(folder / "speech.s16", ToBytes(speech));
    WriteTextFile(folder / "filters", "biquad 0.9273 -1.8546 0.9273 1 -1.9059 0.9114 "
                                      "biquad 0.9398 -1.8796 0.9398 1 -1.9331 0.9359\n");
    RunCommand(
        {"sox", "-D", "--effects-file", folder / "filters", "-r8000", folder / "speech.s16", folder / "filtered.s16"});
    const Pcm reference = ToPcm(ReadFile(folder / "filtered.s16"));
    EXPECT_EQ(BestLag(reference, theirs, 100), 40);
    EXPECT_GT(SignalToNoise(reference, theirs, 40), 10);
    EXPECT_GT(SignalToNoise(theirs, DecodeFrames(kG729, frames)), 20);
}

TEST(G729, TenZerosAreAnErasedFrameAndFurtherBytesAreIgnored) {
    std::vector<Bytes> frames = EncodeFrames(kG729, Tone(400, 1680));
    const Pcm whole = DecodeFrames(kG729, frames);
    frames.back() = Bytes(10, 0) + frames.back();
    const Pcm concealed = DecodeFrames(kG729, frames);
    EXPECT_NE(concealed, whole);
    EXPECT_GT(SignalToNoise(PcmView(whole).last(80), PcmView(concealed).last(80)), 10);

    EXPECT_LT(Rms(DecodeFrames(kG729, std::vector(10, Bytes(10, 0)))), 10) << "with nothing to go on";
}

// Annex B phones send a silence descriptor of 2 bytes where they find no voice (RFC 3551 section 4.5.6).
TEST(G729, TwoBytesAreASilenceDescriptorThatDecodesToComfortNoise) {
    const Bytes noise = RandomBytes(8000 * 2, 7);
    Pcm hiss;
    for (const uint8_t byte : noise)
        hiss.push_back(static_cast<int16_t>((byte - 128) * 2));
    auto* annexB = initBcg729EncoderChannel(/*enableVAD=*/true);
    std::vector<Bytes> sent;
    for (size_t at = 0; at + 80 <= hiss.size(); at += 80) {
        uint8_t frame[10];
        uint8_t length = 0;
        bcg729Encoder(annexB, &hiss[at], frame, &length);
        if (length != 0)
            sent.emplace_back(frame, frame + length);
    }
    closeBcg729EncoderChannel(annexB);
    ASSERT_THAT(sent.back(), testing::SizeIs(2));

    const Codec codec(kG729);
    Pcm heard(80);
    for (const Bytes& frame : sent)
        ASSERT_TRUE(DecodeTo8kHzPCM(codec.decoder, frame.data(), frame.size(), heard.data()));
    EXPECT_GT(Rms(heard), 10);
    EXPECT_LT(Rms(heard), 10 * Rms(hiss));
}

}  // namespace
}  // namespace zelmo::test

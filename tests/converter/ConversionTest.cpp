#include "tests/converter/Fixture.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using Conversion = ConversionTest;

const Bytes kTrailingChunk = Text(std::string("LIST\x64\0\0\0", 8)) + Bytes(100, 0x20);

Pcm Padded(Pcm pcm, size_t blockSamples = 128) {
    pcm.resize((pcm.size() + blockSamples - 1) / blockSamples * blockSamples);
    return pcm;
}

TEST_F(Conversion, StoredSamplesOfEveryWidthBecome16BitMono) {
    struct Case {
        WavFormat format;
        Bytes stored;
        Pcm expected;
    };
    const Case cases[]{
        {PcmFormat(8000), ToBytes(Pcm{1, -32768, 32767}) + Bytes{9}, {1, -32768, 32767}},
        {{1, 2, 44100, 0, 0, 16}, ToBytes(Pcm{3, -4, -3, -4, 32767, 32767, 77}), {0, -3, 32767}},
        {{1, 1, 11025, 0, 0, 8}, {0, 255, 128, 127}, {-32768, 127 * 256, 0, -256}},
        {{1, 2, 8000, 0, 0, 8}, {255, 255, 0, 0, 128, 128, 128, 127, 9}, {127 * 256, -32768, 0, -128}},
        {kALawFormat, {0xD5, 0xAA, 0x00}, {8, 32256, -5504}},
        {kMuLawFormat, {0x80, 0xFF, 0x00}, {32124, 0, -32124}},
    };
    for (const From from : {From::File, From::Memory}) {
        for (const auto& [format, stored, expected] : cases) {
            // The name does not fool the PCM reader, which comes first.
            const char* name = format.formatTag == WavTag::Pcm ? "song.mp3" : "in.wav";
            EXPECT_EQ(Convert(from, name, Wav(format, stored) + kTrailingChunk), "");
            EXPECT_EQ(ReadFile(outPath_), Wav(PcmFormat(format.samplesPerSecond), ToBytes(Padded(expected))));
        }
    }
}

TEST_F(Conversion, ARawFileIsAllSamples) {
    const Pcm speech = Speech();
    for (const From from : {From::File, From::Memory}) {
        EXPECT_EQ(Convert(from, "SPEECH.RAW", ToBytes(speech) + Bytes{1}), "");
        EXPECT_EQ(ReadFile(outPath_), Wav(PcmFormat(8000), ToBytes(Padded(speech))));
        EXPECT_EQ(Decode(from, "empty.raw", {}), Pcm{});
    }
}

TEST_F(Conversion, CodedFilesHoldTheFramesOfTheStreamCodecsUpToTheLastSample) {
    struct Case {
        std::vector<uint16_t> tags;
        int payloadType;
        WavFormat written;
        size_t blockSamples;
    };
    // With a pause, for G.723.1's short frames. It ends in the middle of every kind of block, in speech.
    Pcm speech(4000);
    std::ranges::copy(SpeechLasting(1.09), std::back_inserter(speech));
    speech.resize(20 * 640 - 30, 1000);
    for (const auto& [tags, payloadType, written, blockSamples] : {Case{{6}, kPcma, kALawFormat, 128},
                                                                   {{7}, kPcmu, kMuLawFormat, 128},
                                                                   {{66, 273, 291}, kG723, kG723Format, 240},
                                                                   {{131, 308}, kG729, kG729Format, 80}}) {
        const std::vector<Bytes> frames = EncodeFrames(payloadType, Padded(speech, blockSamples));
        for (const uint16_t tag : tags) {
            SCOPED_TRACE(tag);
            EXPECT_EQ(Convert(From::File, "in.raw", ToBytes(speech), tag, /*not for these formats*/ 16000), "");
            EXPECT_EQ(ReadFile(outPath_), Wav(written, Join(frames)));

            const WavFormat format = tags.size() == 1 ? written : WavFormat{tag, 2, 44100, 0, 0, 0};
            EXPECT_EQ(Convert(From::File, "in.wav", Wav(format, Join(frames))), "");
            EXPECT_EQ(ReadFile(outPath_), Wav(PcmFormat(8000), ToBytes(DecodeFrames(payloadType, frames))));
        }
    }
}

TEST_F(Conversion, CodedDataEndAtTheirDeclaredSizeUnlessThatIsZeroOrBeyondTheFile) {
    for (const auto& [format, payloadType] :
         {std::pair{kALawFormat, kPcma}, {kMuLawFormat, kPcmu}, {kG723Format, kG723}, {kG729Format, kG729}}) {
        SCOPED_TRACE(payloadType);
        const std::vector<Bytes> frames = EncodeFrames(payloadType, Tone(440, 1920));
        const Bytes data = Join(frames);
        const Pcm expected = DecodeFrames(payloadType, frames);
        EXPECT_EQ(Decode(From::File, "in.wav", Wav(format, data) + kTrailingChunk), expected);
        EXPECT_EQ(Decode(From::File, "in.wav", Wav(format, data, 0)), expected);
        EXPECT_EQ(Decode(From::File, "in.wav", Wav(format, data, UINT32_MAX)), expected);
        if (format.blockAlign > 1) {
            const Bytes cutOff = data + std::span(data).first(format.blockAlign - 1);
            EXPECT_EQ(Decode(From::File, "in.wav", Wav(format, cutOff) + kTrailingChunk), expected);
        }
    }
}

TEST_F(Conversion, AG723FileMayMixAllFourFrameTypes) {
    const auto frame = [](uint8_t type, size_t size) { return Bytes{type} + Bytes(size - 1, 0x10); };
    const std::vector frames{frame(1, 20), frame(0, 24), frame(2, 4), frame(3, 1), frame(1, 20)};
    EXPECT_EQ(Decode(From::File, "in.wav", Wav(kG723Format, Join(frames))), DecodeFrames(kG723, frames));
}

TEST_F(Conversion, ResampledAudioIsCleanInStepAndOfFullLength) {
    for (const auto& [from, to] :
         {std::pair{44100, 8000}, {8000, 16000}, {8000, 44100}, {48000, 11025}, {8001, 8000}}) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        const Pcm out = Decode(From::File, "in.wav", Wav(PcmFormat(from), ToBytes(Tone(997, from, 20000, from))), to);
        const Pcm ideal = Padded(Tone(997, to, 20000, to));
        EXPECT_EQ(ReadFile(outPath_), Wav(PcmFormat(to), ToBytes(out)));
        ASSERT_EQ(out.size(), ideal.size());
        EXPECT_GT(SignalToNoise(ideal, out), 40);
        // Away from the abrupt start and end, nothing but rounding is left.
        EXPECT_GT(SignalToNoise(PcmView(ideal).subspan(to / 10, to * 8 / 10), out, to / 10), 80);
    }
}

TEST_F(Conversion, WhatLiesAboveTheNewBandIsFilteredOut) {
    const Bytes whistle = Wav(PcmFormat(44100), ToBytes(Tone(5000, 44100, 30000, 44100)));
    EXPECT_EQ(Convert(From::Memory, "in.wav", whistle, WavTag::MuLaw), "");
    const Bytes data = OutputData();
    ASSERT_EQ(data.size(), 63 * 128);
    EXPECT_THAT(Bytes(data.begin() + 200, data.end() - 300), testing::Each(testing::AnyOf(0xFF, 0x7F)));
}

TEST_F(Conversion, SoxAndWeReadEachOthersFiles) {
    const Pcm speech = SpeechLasting(2);
    WriteFile(folder_ / "speech.wav", Wav(PcmFormat(8000), ToBytes(speech)));
    for (const auto& [encoding, tag] : {std::pair{"a-law", 6}, {"u-law", 7}}) {
        RunCommand({"sox", folder_ / "speech.wav", "-D", "-e", encoding, folder_ / "theirs.wav"});
        EXPECT_GT(SignalToNoise(speech, Decode(From::File, "in.wav", ReadFile(folder_ / "theirs.wav"))), 35);
        EXPECT_EQ(Convert(From::File, "in.raw", ToBytes(speech), tag), "");
        RunCommand({"sox", outPath_, "-e", "signed", "-b", "16", folder_ / "back.raw"});
        EXPECT_GT(SignalToNoise(speech, ToPcm(ReadFile(folder_ / "back.raw"))), 35);
    }
}

}  // namespace
}  // namespace zelmo::test

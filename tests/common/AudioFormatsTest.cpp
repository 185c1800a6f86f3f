#include <gmock/gmock.h>

#include <cmath>
#include <numeric>

#include "common/Exception.h"
#include "common/G711.h"
#include "common/WavHeader.h"
#include "tests/support/Process.h"
#include "tests/support/Speech.h"

namespace zelmo::test {
namespace {

TEST(G711, EncodesTheKnownPoints) {
    const std::tuple<int16_t, int, int> points[] = {{0, 0xD5, 0xFF},      {-1, 0x55, 0x7F},     {100, 0xD3, 0xF2},
                                                    {-100, 0x53, 0x72},   {32767, 0xAA, 0x80},  {-32635, 0x2A, 0x00},
                                                    {-32767, 0x2A, 0x00}, {-32768, 0x2A, 0x00}, {-256, 0x45, 0x67}};
    for (const auto& [sample, aLaw, muLaw] : points) {
        EXPECT_EQ(kALaw.Encode(sample), aLaw) << sample;
        EXPECT_EQ(kMuLaw.Encode(sample), muLaw) << sample;
    }
}

TEST(G711, DecodesAsSoxDoesAndEncodesEverySampleToANearbyLevel) {
    const TemporaryFolder folder;
    Bytes codes(256);
    std::iota(codes.begin(), codes.end(), 0);
    WriteFile(folder / "codes", codes);
    for (const auto& [law, type] : {std::pair{&kALaw, "al"}, std::pair{&kMuLaw, "ul"}}) {
        RunCommand({"sox", "-r", "8000", "-t", type, folder / "codes", "-t", "s16", folder / "samples"});
        EXPECT_THAT(law->samples, testing::ElementsAreArray(ToPcm(ReadFile(folder / "samples"))));
        for (int sample = INT16_MIN; sample <= INT16_MAX; ++sample)
            ASSERT_NEAR(law->Decode(law->Encode(static_cast<int16_t>(sample))), sample, 8 + std::abs(sample) / 32.0);
    }
}

TEST(G711, GainSaturates) {
    EXPECT_EQ(Amplify(-101, 0.5), -50);
    EXPECT_EQ(Amplify(20000, 2), INT16_MAX);
    EXPECT_EQ(Amplify(20000, -1e30), INT16_MIN);
    EXPECT_EQ(Amplify(20000, NAN), 0);
}

std::string Chunk(const std::string& id, uint32_t size, const std::string& content) {
    return id + std::string(reinterpret_cast<const char*>(&size), sizeof size) + content;
}

const std::string kRiff = Chunk("RIFF", 0, "WAVE");
const std::string kFormat(reinterpret_cast<const char*>(&kALawFormat), sizeof kALawFormat);
const std::string kFormatChunk = Chunk("fmt ", 16, kFormat);
const std::string kDataChunk = Chunk("data", 3, "abc");

struct Verdicts {
    std::optional<WavHeader> ofFile;
    std::string firstByte;
    bool ofImage;
};

Verdicts ReadBothWays(const std::string& content) {
    const TemporaryFolder folder;
    WriteTextFile(folder / "a.wav", content);
    auto file = platform::File::OpenForReading(folder / "a.wav");
    Verdicts verdicts{ReadWavHeader(file), " ", ParseWavImage(Bytes(content.begin(), content.end())).has_value()};
    file.Read(verdicts.firstByte.data(), 1);
    return verdicts;
}

TEST(WavHeader, ReadersAcceptAndRefuse) {
    const std::tuple<const char*, std::string, bool, bool> cases[] = {
        {"plain", kRiff + kFormatChunk + kDataChunk, true, true},
        {"18-byte format", kRiff + Chunk("fmt ", 18, kFormat + "xx") + kDataChunk, true, true},
        {"odd chunk, unpadded", kRiff + kFormatChunk + Chunk("LIST", 3, "xyz") + kDataChunk, true, true},
        {"20-byte format", kRiff + Chunk("fmt ", 20, kFormat + "xxxx") + kDataChunk, false, false},
        {"data first", kRiff + kDataChunk + kFormatChunk, true, false},
        {"data too long", kRiff + kFormatChunk + Chunk("data", 0xFFFFFFFF, "abc"), true, false},
        {"chunk that would wrap", kRiff + kFormatChunk + Chunk("LIST", 0xFFFFFFF8, "") + kDataChunk, false, false},
        {"not WAVE", Chunk("RIFF", 0, "AVI ") + kFormatChunk + kDataChunk, false, false},
    };
    for (const auto& [name, content, fileAccepted, imageAccepted] : cases) {
        SCOPED_TRACE(name);
        const Verdicts verdicts = ReadBothWays(content);
        EXPECT_EQ(verdicts.ofImage, imageAccepted);
        ASSERT_EQ(verdicts.ofFile.has_value(), fileAccepted);
        EXPECT_TRUE(!fileAccepted || verdicts.firstByte == "a");
        EXPECT_TRUE(!imageAccepted || verdicts.ofFile->format == kALawFormat);
    }
    const std::string header = kRiff + kFormatChunk + Chunk("data", 0, "");
    for (size_t length = 0; length < header.size(); ++length) {
        const Verdicts verdicts = ReadBothWays(header.substr(0, length));
        EXPECT_FALSE(verdicts.ofFile || verdicts.ofImage) << length;
    }
}

TEST(WavHeader, ARefusalAndAFormatAreToldInWords) {
    struct Extensible {
        WavFormat base{0xFFFE, 2, 48000, 288000, 6, 24};
        uint16_t extraSize = 22;
        uint16_t validBits = 24;
        uint32_t channelMask = 3;
        uint32_t subFormat = WavTag::Pcm;
        std::array<uint8_t, 12> rest{};
    } extensible;
    const std::string extensibleFormat(reinterpret_cast<const char*>(&extensible), sizeof extensible);
    // What the file reader says, or nothing where it accepts, and what the image reader says.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {kRiff + Chunk("fmt ", 40, extensibleFormat) + kDataChunk,
         "is in the extensible form of WAV (24-bit PCM, 2 channels at 48000 Hz), which is not read", ""},
        {kRiff + Chunk("fmt ", 20, kFormat + "xxxx") + kDataChunk,
         "has a format chunk of 20 bytes, where only those of 16 or 18 are read", ""},
        {Chunk("RIFF", 0, "AVI ") + kFormatChunk + kDataChunk, "does not begin as a RIFF WAVE file does", ""},
        {kRiff + kFormatChunk, "ends before its data chunk", ""},
        {kRiff + kDataChunk + kFormatChunk, "", "has its data before its format chunk"},
        {kRiff + kFormatChunk + Chunk("data", 0xFFFFFFFF, "abc"), "", "has a data chunk that is longer than the image"},
    };
    for (const auto& [content, ofFile, ofImage] : cases) {
        const TemporaryFolder folder;
        WriteTextFile(folder / "a.wav", content);
        auto file = platform::File::OpenForReading(folder / "a.wav");
        if (!ofFile.empty()) {
            EXPECT_EQ(ExplainRefusedWavHeader(file), ofFile);
        }
        EXPECT_EQ(ExplainRefusedWavImage(Bytes(content.begin(), content.end())), ofImage.empty() ? ofFile : ofImage);
    }

    EXPECT_EQ(DescribeWavFormat(PcmFormat(44100)), "16-bit PCM, 1 channel at 44100 Hz");
    EXPECT_EQ(DescribeWavFormat(kMuLawFormat), "8-bit mu-law, 1 channel at 8000 Hz");
    EXPECT_EQ(DescribeWavFormat({WavTag::G723, 1, 8000, 800, 24, 0}), "G.723.1, 1 channel at 8000 Hz");
    EXPECT_EQ(DescribeWavFormat({85, 2, 22050, 0, 0, 0}), "format tag 85, 2 channels at 22050 Hz");
}

TEST(WavHeader, WriterReplacesTheFileAndPatchesItsSizes) {
    const TemporaryFolder folder;
    WriteTextFile(folder / "a.wav", std::string(100, 'x'));
    auto file = platform::File::OpenForWriting(folder / "a.wav");
    WriteWavHeader(file, kALawFormat);
    PatchWavSizes(file.Write("abc", 3), file);
    EXPECT_EQ(ReadTextFile(folder / "a.wav"), Chunk("RIFF", 39, "WAVE") + kFormatChunk + kDataChunk);

    auto full = platform::File::OpenForWriting("/dev/full");
    const ExceptionPtr error = Attempt([&] { WriteWavHeader(full, kALawFormat); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "cannot write wav header to file");
}

}  // namespace
}  // namespace zelmo::test

#include "converter/files/mp3/MpegHeader.h"
#include "tests/converter/Fixture.h"

namespace zelmo::test {
namespace {

int Parse(Bytes start, bool* tagged = nullptr) {
    start.resize(kMpegProbeBytes);
    return ParseMpegFrameHeader(start.data(), start.size(), tagged);
}

TEST(MpegHeader, GivesTheLengthOfEveryKindOfFrame) {
    const std::pair<Bytes, int> cases[]{
        {{0xFF, 0xFB, 0x90}, 417},   // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
        {{0xFF, 0xFB, 0x92}, 418},   // padded
        {{0xFF, 0xFD, 0xE8}, 1728},  // MPEG-1 Layer II, 384 kbit/s, 32000 Hz
        {{0xFF, 0xFF, 0x12}, 36},    // MPEG-1 Layer I, 32 kbit/s, 44100 Hz, padded
        {{0xFF, 0xF3, 0x80}, 208},   // MPEG-2 Layer III, 64 kbit/s, 22050 Hz
        {{0xFF, 0xF5, 0x84}, 384},   // MPEG-2 Layer II, 64 kbit/s, 24000 Hz
        {{0xFF, 0xF7, 0xE8}, 768},   // MPEG-2 Layer I, 256 kbit/s, 16000 Hz
        {{0xFF, 0xE3, 0x18}, 72},    // MPEG-2.5 Layer III, 8 kbit/s, 8000 Hz
        {{0xFF, 0xEB, 0x18}, 72},    // the reserved version counts as the same
        {{0xFE, 0xFB, 0x90}, -1},    // no sync
        {{0xFF, 0xDB, 0x90}, -1},    // no sync
        {{0xFF, 0xF9, 0x90}, -1},    // reserved layer
        {{0xFF, 0xFB, 0x00}, -1},    // free format
        {{0xFF, 0xFB, 0xF0}, -1},    // forbidden bitrate
        {{0xFF, 0xFB, 0x9C}, -1},    // reserved sample rate
    };
    for (const auto& [header, length] : cases)
        EXPECT_EQ(Parse(header), length) << testing::PrintToString(header);
    EXPECT_EQ(ParseMpegFrameHeader((cases[0].first + Bytes(152)).data(), 155, nullptr), -1);
}

TEST(MpegHeader, ATaggedFrameGetsTheLengthOfAnExtremeBitrate) {
    struct Case {
        Bytes header;
        size_t gap;
        int length;
    };
    for (const auto& [header, gap, length] : {Case{{0xFF, 0xFB, 0x90, 0x00}, 32, 104},
                                              {{0xFF, 0xFB, 0x92, 0xC0}, 17, 1045},
                                              {{0xFF, 0xF2, 0x80, 0x40}, 2 + 17, 26},
                                              {{0xFF, 0xE3, 0x88, 0xC0}, 9, 72},
                                              {{0xFF, 0xFD, 0x80, 0x00}, 0, 104}}) {
        const Bytes start = header + Bytes(gap);
        for (const Bytes& tag : {Text("Xing") + Bytes{0, 0, 0, 2}, Text("VBRI")}) {
            bool tagged = false;
            EXPECT_EQ(Parse(start + tag, &tagged), length);
            EXPECT_TRUE(tagged);
        }
        EXPECT_EQ(Parse(start + Text("Xing") + Bytes{3, 0, 0, 0x0C}), -1);
    }
}

}  // namespace
}  // namespace zelmo::test

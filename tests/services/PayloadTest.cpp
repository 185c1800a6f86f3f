#include <gmock/gmock.h>

#include "common/Exception.h"
#include "interfaces/AudioConvertor.h"
#include "services/Payload.h"
#include "tests/support/Files.h"

namespace zelmo::test {
namespace {

using namespace PayloadType;

std::string ErrorOf(Action body) {
    const ExceptionPtr error = Attempt(body);
    return error ? error->Message() : "";
}

TEST(Payload, TheTableHoldsFourPayloadTypesAndG7231FramesGoByTheirFirstByte) {
    struct Row {
        int payloadType;
        std::string name;
        int frameBytes;
        int framePeriodMs;
    };
    for (const Row& row :
         {Row{Pcmu, "PCMU", 80, 10}, {G723, "G723", 24, 30}, {Pcma, "PCMA", 80, 10}, {G729, "G729", 10, 10}}) {
        const PayloadInfo& info = GetPayloadInfo(row.payloadType);
        EXPECT_TRUE(IsSupportedPayloadType(row.payloadType));
        EXPECT_EQ(std::tuple(info.name, info.frameBytes, info.framePeriodMs, info.clockRate),
                  std::tuple(row.name, row.frameBytes, row.framePeriodMs, kSampleRate));
    }
    EXPECT_FALSE(IsSupportedPayloadType(96));
    EXPECT_EQ(ErrorOf([] { GetPayloadInfo(96); }), "invalid payload type = 96 in GetPayloadInfo");

    // Only the two low bits of the first byte count.
    for (const auto& [firstByte, size] : {std::pair{0x00, 24}, {0x01, 20}, {0x02, 4}, {0x03, 1}, {0xFE, 4}})
        EXPECT_EQ(GetEncodedFrameSize(G723, static_cast<uint8_t>(firstByte)), size) << firstByte;
    EXPECT_EQ(GetEncodedFrameSize(Pcmu, 3), 80);
    EXPECT_EQ(GetEncodedFrameSize(G729, 3), 10);
    EXPECT_EQ(ErrorOf([] { GetEncodedFrameSize(9, 0); }), "invalid payload type");
}

TEST(Payload, ASilentFrameIsTheFirstThatAFreshEncoderMakesOfSilence) {
    for (const int payloadType : {Pcma, Pcmu, G729, G723}) {
        int samples = 0;
        AudioEncoder* encoder = CreateEncoder(payloadType, &samples);
        ASSERT_TRUE(encoder);
        const std::vector<int16_t> silence(samples);
        std::array<uint8_t, kMaxFrameBytes> frame{};
        unsigned size = frame.size();
        EncodeFrom8kHzPCM(encoder, silence.data(), frame.data(), &size);
        DestroyEncoder(encoder);

        const std::span<const uint8_t> silent = GetSilentFrame(payloadType);
        EXPECT_EQ(silent.size(), static_cast<size_t>(GetPayloadInfo(payloadType).frameBytes)) << payloadType;
        EXPECT_TRUE(std::ranges::equal(silent, std::span(frame).first(size))) << payloadType;
    }
    EXPECT_EQ(ErrorOf([] { GetSilentFrame(9); }), "silent frame not found by payload type 9");
}

TEST(Payload, AFrameIsReadWholeOrNotAtAll) {
    const TemporaryFolder folder;
    const auto read = [&](int payloadType, const Bytes& content) {
        WriteFile(folder / "frames", content);
        platform::File file = platform::File::OpenForReading(folder / "frames");
        std::array<uint8_t, kMaxFrameBytes> buffer{};
        std::vector<size_t> sizes;
        for (size_t size = 1; size > 0;)
            sizes.push_back(size = ReadFrameFromFile(payloadType, buffer, file));
        return sizes;
    };
    EXPECT_THAT(read(Pcma, Bytes(100)), testing::ElementsAre(80, 20, 0));
    EXPECT_THAT(read(G729, Bytes(25)), testing::ElementsAre(10, 10, 5, 0));

    // A full frame, an untransmitted one of a single byte, and a silence descriptor that the file cuts short.
    Bytes g723(24);
    g723.push_back(0x03);
    g723.insert(g723.end(), {0x02, 0x00});
    EXPECT_THAT(read(G723, g723), testing::ElementsAre(24, 1, 0));
}

}  // namespace
}  // namespace zelmo::test

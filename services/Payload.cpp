#include "services/Payload.h"

#include <algorithm>

#include "common/Exception.h"
#include "interfaces/AudioConvertor.h"

namespace zelmo {
namespace {

constexpr std::array kPayloads{
    PayloadInfo{PayloadType::Pcma, "PCMA", 80, 10},
    PayloadInfo{PayloadType::Pcmu, "PCMU", 80, 10},
    PayloadInfo{PayloadType::G729, "G729", 10, 10},
    PayloadInfo{PayloadType::G723, "G723", 24, 30},
};

struct SilentFrame {
    int payloadType;
    unsigned length;
    std::array<uint8_t, kMaxFrameBytes> data;
};

template <class Table>
auto* FindPayloadType(const Table& table, long payloadType) {
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.payloadType == payloadType; });
    return found == table.end() ? nullptr : &*found;
}

auto CreateSilentFrames() {
    std::array<SilentFrame, kPayloads.size()> frames{};
    std::transform(kPayloads.begin(), kPayloads.end(), frames.begin(), [](const PayloadInfo& payload) {
        SilentFrame frame{payload.payloadType, 0, {}};
        if (AudioEncoder* encoder = CreateEncoder(payload.payloadType, nullptr)) {
            constexpr int16_t kSilence[3 * kSamplesPerTick]{};
            frame.length = frame.data.size();
            EncodeFrom8kHzPCM(encoder, kSilence, frame.data.data(), &frame.length);
            DestroyEncoder(encoder);
        }
        return frame;
    });
    return frames;
}

const auto kSilentFrames = CreateSilentFrames();

}  // namespace

bool IsSupportedPayloadType(long payloadType) {
    return FindPayloadType(kPayloads, payloadType) != nullptr;
}

const PayloadInfo& GetPayloadInfo(long payloadType) {
    const PayloadInfo* payload = FindPayloadType(kPayloads, payloadType);
    if (!payload)
        ThrowException("invalid payload type = %li in GetPayloadInfo", payloadType);
    return *payload;
}

int GetEncodedFrameSize(int payloadType, uint8_t firstByte) {
    if (!IsSupportedPayloadType(payloadType))
        Throw("invalid payload type");
    // By the frame type: 6.3 kbit/s, 5.3 kbit/s, silence descriptor, untransmitted.
    constexpr int kG723FrameBytes[] = {24, 20, 4, 1};
    return payloadType == PayloadType::G723 ? kG723FrameBytes[firstByte & 3] : GetPayloadInfo(payloadType).frameBytes;
}

size_t ReadFrameFromFile(int payloadType, std::array<uint8_t, kMaxFrameBytes>& buffer, platform::File& file) {
    if (payloadType != PayloadType::G723)
        return file.Read(buffer.data(), GetPayloadInfo(payloadType).frameBytes).value_or(0);
    if (file.Read(buffer.data(), 1) != 1)
        return 0;
    const size_t size = GetEncodedFrameSize(payloadType, buffer[0]);
    return file.Read(&buffer[1], size - 1) == size - 1 ? size : 0;
}

std::span<const uint8_t> GetSilentFrame(int payloadType) {
    const SilentFrame* frame = FindPayloadType(kSilentFrames, payloadType);
    if (!frame)
        ThrowException("silent frame not found by payload type %i", payloadType);
    return {frame->data.data(), frame->length};
}

}  // namespace zelmo

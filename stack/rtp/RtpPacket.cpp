#include "stack/rtp/RtpPacket.h"

namespace zelmo::stack {
namespace {

constexpr uint8_t kPaddingBit = 0x20;
constexpr uint8_t kExtensionBit = 0x10;
constexpr uint8_t kCsrcCountMask = 0x0F;
constexpr uint8_t kMarkerBit = 0x80;
constexpr uint8_t kPayloadTypeMask = 0x7F;

}  // namespace

std::optional<RtpPacket> RtpPacket::Parse(ByteSpan bytes) {
    if (bytes.size() < kRtpHeaderSize || bytes[0] >> 6 != kRtpVersion)
        return std::nullopt;

    size_t start = kRtpHeaderSize + kWord * (bytes[0] & kCsrcCountMask);
    if (bytes[0] & kExtensionBit) {
        if (start + kWord > bytes.size())
            return std::nullopt;
        start += kWord + kWord * Read16(bytes, start + 2);
    }
    const size_t padding = bytes[0] & kPaddingBit ? bytes.back() : 0;
    if (start + padding > bytes.size())
        return std::nullopt;

    return RtpPacket{{.marker = (bytes[1] & kMarkerBit) != 0,
                      .payloadType = bytes[1] & kPayloadTypeMask,
                      .sequence = Read16(bytes, 2),
                      .timestamp = Read32(bytes, 4),
                      .ssrc = Read32(bytes, 8)},
                     bytes.subspan(start, bytes.size() - start - padding)};
}

ByteSpan RtpPacket::Write(std::span<uint8_t> buffer) const {
    PacketWriter writer(buffer);
    writer.Put8(kRtpVersion << 6);
    writer.Put8((header.marker ? kMarkerBit : 0) | (header.payloadType & kPayloadTypeMask));
    writer.Put16(header.sequence);
    writer.Put32(header.timestamp);
    writer.Put32(header.ssrc);
    writer.Put(payload);
    return writer.Written();
}

}  // namespace zelmo::stack

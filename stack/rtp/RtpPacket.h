#pragma once

#include <optional>

#include "stack/NetworkOrder.h"

namespace zelmo::stack {

constexpr int kRtpVersion = 2;
constexpr size_t kRtpHeaderSize = 12;

/// The fixed header of RFC 3550 section 5.1, in host byte order.
struct RtpHeader {
    bool marker = false;
    int payloadType = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
};

struct RtpPacket {
    RtpHeader header;
    ByteSpan payload;

    /// Leaves out the CSRC list, the extension and the padding. Nothing for a malformed packet.
    static std::optional<RtpPacket> Parse(ByteSpan bytes);

    /// The buffer must hold kRtpHeaderSize bytes and the payload.
    ByteSpan Write(std::span<uint8_t> buffer) const;
};

}  // namespace zelmo::stack

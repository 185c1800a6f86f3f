#pragma once

#include "stack/rtp/RtpPacket.h"
#include "tests/support/Files.h"

namespace zelmo::test {

/// An RTP packet that owns its payload.
struct Rtp {
    int payloadType = 8;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 1111;
    bool marker = false;
    Bytes payload{};

    static Rtp From(const Bytes& bytes) {
        const auto [header, payload] = stack::RtpPacket::Parse(bytes).value();
        return {header.payloadType, header.sequence, header.timestamp,
                header.ssrc,        header.marker,   {payload.begin(), payload.end()}};
    }

    /// The nth 20 ms packet of an A-law stream, filled with one byte.
    static Rtp Audio(int n, uint8_t fill, uint32_t ssrc = 1111) {
        return {.sequence = static_cast<uint16_t>(n), .timestamp = n * 160U, .ssrc = ssrc, .payload = Bytes(160, fill)};
    }

    /// A telephone-event packet with payload type 101.
    static Rtp Event(int sequence, uint32_t timestamp, uint8_t code, uint32_t ssrc = 1111) {
        return {101, static_cast<uint16_t>(sequence), timestamp, ssrc, false, {code, 10, 0, 160}};
    }

    operator Bytes() const {
        Bytes bytes(stack::kRtpHeaderSize + payload.size());
        stack::RtpPacket{{marker, payloadType, sequence, timestamp, ssrc}, payload}.Write(bytes);
        return bytes;
    }
};

}  // namespace zelmo::test

// DTMF digits as RFC 2833 telephone events. Neither class has a lock.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "stack/Status.h"
#include "stack/rtp/SequenceTracker.h"

namespace zelmo::stack {

/// Queues digits and turns them into the payloads of successive packets.
class TelephoneEventSender {
public:
    static constexpr uint32_t kEventSamples = 1600;

    struct Payload {
        std::array<uint8_t, 4> bytes;
        bool first;
        bool last;
    };

    /// Queues all of the digits (0-9, *, # and A-D in either case) or none.
    Status Enqueue(std::string_view digits);

    /// The payload for a packet that stands for that many samples; nothing when no digit is queued.
    std::optional<Payload> Next(uint32_t samples);

private:
    std::string codes_;
    uint32_t sentSamples_ = 0;
};

/// Gives one digit for each event, however many packets report it.
class TelephoneEventReceiver {
public:
    std::optional<char> Receive(Arrival arrival, const RtpPacket& packet);

private:
    struct Event {
        uint32_t timestamp;
        uint8_t code;
    };

    std::optional<Event> last_;
};

}  // namespace zelmo::stack

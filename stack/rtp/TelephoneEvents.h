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
    /// RFC 4733 section 2.5.1.4: receivers on lossy links count on the last packet of an event coming three times.
    static constexpr int kEndPackets = 3;

    struct Payload {
        std::array<uint8_t, 4> bytes;
        bool first;
    };

    /// Queues all of the digits (0-9, *, # and A-D in either case) or none.
    Status Enqueue(std::string_view digits);

    /// The payload for a packet that stands for that many samples; nothing when no digit is queued.
    std::optional<Payload> Next(uint32_t samples);

    /// Whether a digit has begun and still has end packets to come.
    bool IsUnderWay() const { return phase_ != Phase::Idle; }
    /// Cuts the digit under way short: what Next gives from now on are its end packets.
    void EndNow();
    /// Gives up the digits that have not begun, and returns them.
    std::string TakeWaiting();

private:
    enum class Phase {
        Idle,      ///< waits for the first packet of the next digit
        Sounding,  ///< each packet adds to the duration
        Ending,    ///< repeats the end packet with the final duration
    };

    std::string codes_;
    Phase phase_ = Phase::Idle;
    uint32_t duration_ = 0;
    int endPackets_ = 0;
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

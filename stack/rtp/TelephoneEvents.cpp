#include "stack/rtp/TelephoneEvents.h"

#include <algorithm>
#include <utility>

namespace zelmo::stack {
namespace {

/// A digit's event code is its position here.
constexpr std::string_view kDigits = "0123456789*#ABCD";
constexpr size_t kQueueLimit = 32;
constexpr uint8_t kEndBit = 0x80;
constexpr uint8_t kVolume = 10;
constexpr size_t kPayloadSize = 4;
constexpr uint32_t kLongestSegment = 0xFFFF;

}  // namespace

Status TelephoneEventSender::Enqueue(std::string_view digits) {
    if (codes_.size() + digits.size() >= kQueueLimit)
        return Status::TooMany;
    std::string codes;
    for (const char digit : digits) {
        const size_t code = kDigits.find(digit >= 'a' && digit <= 'd' ? static_cast<char>(digit - 'a' + 'A') : digit);
        if (code == std::string_view::npos)
            return Status::InvalidDtmfDigit;
        codes += static_cast<char>(code);
    }
    codes_ += codes;
    return Status::Success;
}

std::optional<TelephoneEventSender::Payload> TelephoneEventSender::Next(uint32_t samples) {
    if (codes_.empty())
        return std::nullopt;

    Payload payload{.bytes = {}, .first = sentSamples_ == 0, .last = sentSamples_ + samples >= kEventSamples};
    sentSamples_ = std::min(sentSamples_ + samples, kEventSamples);
    PacketWriter writer(payload.bytes);
    writer.Put8(codes_.front());
    writer.Put8(payload.last ? kEndBit | kVolume : kVolume);
    writer.Put16(sentSamples_);

    if (payload.last) {
        codes_.erase(0, 1);
        sentSamples_ = 0;
    }
    return payload;
}

std::optional<char> TelephoneEventReceiver::Receive(Arrival arrival, const RtpPacket& packet) {
    if (arrival == Arrival::Late || arrival == Arrival::Stray || packet.payload.size() < kPayloadSize)
        return std::nullopt;

    const Event event{packet.header.timestamp, packet.payload[0]};
    const std::optional<Event> previous = std::exchange(last_, event);
    if (previous && previous->code == event.code) {
        // A key that is held beyond the range of the duration field goes on in a new segment (RFC 4733, 2.5.1.3).
        const uint32_t distance = event.timestamp - previous->timestamp;
        if (distance == 0 || (distance == kLongestSegment && !packet.header.marker))
            return std::nullopt;
    }
    if (event.code >= kDigits.size())
        return std::nullopt;
    return kDigits[event.code];
}

}  // namespace zelmo::stack

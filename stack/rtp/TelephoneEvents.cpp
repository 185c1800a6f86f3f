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

    Payload payload{.bytes = {}, .first = phase_ == Phase::Idle};
    if (phase_ != Phase::Ending) {
        duration_ = std::min(duration_ + samples, kEventSamples);
        phase_ = duration_ == kEventSamples ? Phase::Ending : Phase::Sounding;
    }
    PacketWriter writer(payload.bytes);
    writer.Put8(codes_.front());
    writer.Put8(phase_ == Phase::Ending ? kEndBit | kVolume : kVolume);
    writer.Put16(duration_);

    if (phase_ == Phase::Ending && ++endPackets_ == kEndPackets) {
        codes_.erase(0, 1);
        phase_ = Phase::Idle;
        duration_ = 0;
        endPackets_ = 0;
    }
    return payload;
}

void TelephoneEventSender::EndNow() {
    if (phase_ == Phase::Sounding)
        phase_ = Phase::Ending;
}

std::string TelephoneEventSender::TakeWaiting() {
    const size_t begun = IsUnderWay() ? 1 : 0;
    std::string digits;
    for (const char code : std::string_view(codes_).substr(begun))
        digits += kDigits[static_cast<size_t>(code)];
    codes_.resize(begun);
    return digits;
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

#include "stack/rtp/RtcpSession.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "stack/Random.h"

namespace zelmo::stack {
namespace {

using namespace std::chrono;

enum PacketType : uint8_t { kSenderReport = 200, kReceiverReport = 201, kSourceDescription = 202, kBye = 203 };

constexpr uint8_t kCanonicalNameItem = 1;
/// With the item's type and length and the zero that ends the list, this fills whole words.
constexpr size_t kCanonicalNameLength = 17;
/// The item's type and length.
constexpr size_t kItemHead = 2;
constexpr size_t kSenderInfoWords = 5;
constexpr size_t kReportBlockWords = 6;
constexpr int kShortestIntervalMs = 4500;
constexpr int kIntervalSpreadMs = 1000;
constexpr uint32_t kSecondsFrom1900To1970 = 2208988800;
constexpr int32_t kMostLost = 0x7FFFFF;

void WriteHeader(PacketWriter& writer, PacketType type, size_t count, size_t bodyWords) {
    writer.Put8(kRtpVersion << 6 | count);
    writer.Put8(type);
    writer.Put16(bodyWords);
}

size_t LengthOfFirst(ByteSpan compound) {
    return kWord + kWord * Read16(compound, 2);
}

/// The checks of appendix A.2: the packets' lengths add up to the whole.
bool IsValidCompound(ByteSpan compound) {
    while (compound.size() >= kWord && compound[0] >> 6 == kRtpVersion && LengthOfFirst(compound) <= compound.size())
        compound = compound.subspan(LengthOfFirst(compound));
    return compound.empty();
}

}  // namespace

std::string RtcpSession::NewCanonicalName() {
    return RandomToken(kCanonicalNameLength);
}

RtcpSession::RtcpSession(uint32_t ssrc, int clockRate, std::string canonicalName)
    : ssrc_(ssrc),
      clockRate_(clockRate),
      canonicalName_(canonicalName.empty() ? NewCanonicalName() : std::move(canonicalName)),
      samplesToReport_(NextInterval() / 2) {}

void RtcpSession::OnSentRtp(uint32_t timestamp, size_t payloadSize) {
    ++sentPackets_;
    sentOctets_ += payloadSize;
    sentTimestamp_ = timestamp;
}

void RtcpSession::OnReceivedRtp(Arrival arrival, uint32_t timestamp, Clock::time_point now) {
    const auto samples = duration_cast<microseconds>(now.time_since_epoch()).count() * (clockRate_ / 1000) / 1000;
    const uint32_t transit = static_cast<uint32_t>(samples) - timestamp;
    const double deviation = std::abs(static_cast<double>(static_cast<int32_t>(transit - lastTransit_)));
    lastTransit_ = transit;
    if (arrival == Arrival::First) {
        jitter_ = 0;
        expectedAtLastReport_ = receivedAtLastReport_ = 0;
        lastSenderReport_.reset();
    } else {
        jitter_ += (deviation - jitter_) / 16;  // Appendix A.8.
    }
}

void RtcpSession::OnReceivedRtcp(ByteSpan packet, const SequenceTracker& source, Clock::time_point now) {
    constexpr size_t kShortestSenderReport = kWord * (2 + kSenderInfoWords);
    if (packet.empty() || !IsValidCompound(packet) || packet[1] != kSenderReport)
        return;
    if (LengthOfFirst(packet) >= kShortestSenderReport && Read32(packet, 4) == source.Source())
        lastSenderReport_ = {Read32(packet, 10), now};
}

bool RtcpSession::IsReportDue(uint32_t samples) {
    samplesToReport_ -= samples;
    if (samplesToReport_ > 0)
        return false;
    samplesToReport_ = NextInterval();
    return true;
}

ByteSpan RtcpSession::BuildReport(Buffer& buffer, const SequenceTracker& source, Clock::time_point now) {
    PacketWriter writer(buffer);
    WriteReport(writer, source, now);
    return writer.Written();
}

ByteSpan RtcpSession::BuildBye(Buffer& buffer, const SequenceTracker& source, Clock::time_point now) {
    if (sentPackets_ == 0 && !reported_)
        return {};
    PacketWriter writer(buffer);
    WriteReport(writer, source, now);
    WriteHeader(writer, kBye, 1, 1);
    writer.Put32(ssrc_);
    return writer.Written();
}

void RtcpSession::WriteReport(PacketWriter& writer, const SequenceTracker& source, Clock::time_point now) {
    const bool sender = std::exchange(sentAtLastReport_, sentPackets_) != sentPackets_;
    // A source that has been forgotten, as when reception stops, has nothing to report until it is heard again.
    const size_t blocks = source.Source() && source.Received() != receivedAtLastReport_ ? 1 : 0;
    WriteHeader(writer, sender ? kSenderReport : kReceiverReport, blocks,
                1 + (sender ? kSenderInfoWords : 0) + blocks * kReportBlockWords);
    writer.Put32(ssrc_);
    if (sender)
        WriteSenderInfo(writer);
    if (blocks != 0)
        WriteReportBlock(writer, source, now);
    WriteSourceDescription(writer);
    reported_ = true;
}

void RtcpSession::WriteSenderInfo(PacketWriter& writer) const {
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    const auto whole = duration_cast<seconds>(sinceEpoch);
    writer.Put32(static_cast<uint32_t>(whole.count()) + kSecondsFrom1900To1970);
    writer.Put32(static_cast<uint32_t>(std::ldexp(duration<double>(sinceEpoch - whole).count(), 32)));
    writer.Put32(sentTimestamp_);
    writer.Put32(sentPackets_);
    writer.Put32(sentOctets_);
}

// The loss figures are those of appendix A.3.
void RtcpSession::WriteReportBlock(PacketWriter& writer, const SequenceTracker& source, Clock::time_point now) {
    const int64_t expected = source.Expected() - std::exchange(expectedAtLastReport_, source.Expected());
    const int64_t received = source.Received() - std::exchange(receivedAtLastReport_, source.Received());
    const uint32_t fractionLost = expected > received ? (expected - received) * 256 / expected : 0;
    const int32_t lost = std::clamp(static_cast<int32_t>(source.Expected() - source.Received()), -kMostLost, kMostLost);

    writer.Put32(*source.Source());
    writer.Put32(fractionLost << 24 | (lost & 0xFFFFFF));
    writer.Put32(source.Highest());
    writer.Put32(static_cast<uint32_t>(jitter_));
    const SenderReport last = lastSenderReport_.value_or(SenderReport{0, now});
    writer.Put32(last.ntpMiddle);
    writer.Put32(duration_cast<duration<int64_t, std::ratio<1, 65536>>>(now - last.arrival).count());
}

// RFC 3550 section 6.5: the list of items ends with at least one zero, and the chunk with a whole word.
void RtcpSession::WriteSourceDescription(PacketWriter& writer) const {
    const size_t items = kItemHead + canonicalName_.size();
    const size_t itemWords = items / kWord + 1;
    WriteHeader(writer, kSourceDescription, 1, 1 + itemWords);
    writer.Put32(ssrc_);
    writer.Put8(kCanonicalNameItem);
    writer.Put8(canonicalName_.size());
    writer.Put({reinterpret_cast<const uint8_t*>(canonicalName_.data()), canonicalName_.size()});
    for (size_t zeros = itemWords * kWord - items; zeros > 0; --zeros)
        writer.Put8(0);
}

// Randomised, so that the reports of calls that began together do not stay together.
int64_t RtcpSession::NextInterval() const {
    return int64_t{kShortestIntervalMs + RandomNumber() % kIntervalSpreadMs} * clockRate_ / 1000;
}

}  // namespace zelmo::stack

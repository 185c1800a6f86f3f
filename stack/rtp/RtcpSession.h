#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "stack/rtp/SequenceTracker.h"

namespace zelmo::stack {

/// The statistics of one stream, and the RTCP packets that report them (RFC 3550 section 6). It has no lock.
class RtcpSession {
public:
    using Clock = std::chrono::steady_clock;
    using Buffer = std::array<uint8_t, 128>;

    /// A longer name would not fit the buffer.
    static constexpr size_t kLongestCanonicalName = 32;

    /// A random name, which two participants are as unlikely to share as an SSRC.
    static std::string NewCanonicalName();

    /// The canonical name stays with the participant whatever its SSRC (RFC 3550 section 6.5.1); without one, the
    /// session draws its own.
    RtcpSession(uint32_t ssrc, int clockRate, std::string canonicalName = {});

    void OnSentRtp(uint32_t timestamp, size_t payloadSize);
    void OnReceivedRtp(Arrival arrival, uint32_t timestamp, Clock::time_point now);
    /// Notes the source's sender report, if the packet is valid and holds one.
    void OnReceivedRtcp(ByteSpan packet, const SequenceTracker& source, Clock::time_point now);

    /// Counts that many samples of media time; true about every five seconds.
    bool IsReportDue(uint32_t samples);

    /// A sender or receiver report with the source description.
    ByteSpan BuildReport(Buffer& buffer, const SequenceTracker& source, Clock::time_point now);
    /// A last report that ends in BYE. Empty for a participant that was never heard (section 6.3.7).
    ByteSpan BuildBye(Buffer& buffer, const SequenceTracker& source, Clock::time_point now);

private:
    struct SenderReport {
        uint32_t ntpMiddle;
        Clock::time_point arrival;
    };

    void WriteReport(PacketWriter& writer, const SequenceTracker& source, Clock::time_point now);
    void WriteSenderInfo(PacketWriter& writer) const;
    void WriteReportBlock(PacketWriter& writer, const SequenceTracker& source, Clock::time_point now);
    void WriteSourceDescription(PacketWriter& writer) const;
    int64_t NextInterval() const;

    const uint32_t ssrc_;
    const int clockRate_;
    const std::string canonicalName_;
    int64_t samplesToReport_;
    bool reported_ = false;

    uint32_t sentPackets_ = 0;
    uint32_t sentOctets_ = 0;
    uint32_t sentTimestamp_ = 0;
    uint32_t sentAtLastReport_ = 0;

    uint32_t lastTransit_ = 0;
    double jitter_ = 0;
    uint32_t expectedAtLastReport_ = 0;
    uint32_t receivedAtLastReport_ = 0;
    std::optional<SenderReport> lastSenderReport_;
};

}  // namespace zelmo::stack

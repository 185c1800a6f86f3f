#include "media/rtp/JitterMonitor.h"

#include <algorithm>
#include <cmath>

#include "common/Format.h"
#include "services/Log.h"
#include "services/Payload.h"
#include "services/PublicMethod.h"

namespace zelmo {
namespace {

/// The upper bound of the first bucket; each further bound is e times the one before.
constexpr double kFirstBoundMs = 0.03;
constexpr double kCriticalDeltaMs = 100;

}  // namespace

void JitterMonitor::OnReceivedPacket(const stack::RtpHeader& header, Clock::time_point now) {
    CatchException("JitterMonitor::OnReceivedPacket", [&] {
        // Signed, since a packet that was overtaken steps back in time.
        const auto samples = static_cast<int32_t>(header.timestamp - lastTimestamp_);
        const double expectedMs = 1000.0 * samples / GetPayloadInfo(header.payloadType).clockRate;
        const double actualMs = std::chrono::duration<double, std::milli>(now - lastArrival_).count();
        lastTimestamp_ = header.timestamp;
        lastArrival_ = now;
        Count(packets_ == 0 ? 0 : std::abs(actualMs - expectedMs));
    });
}

void JitterMonitor::Count(double deltaMs) {
    if (deltaMs > maxDeltaMs_) {
        maxDeltaMs_ = deltaMs;
        const bool critical = deltaMs > kCriticalDeltaMs;
        const std::string text =
            FormatString(critical ? "RTP term critical jitter delta = %dms" : "term max jitter delta = %dms", deltaMs);
        Log(LogModule::Media, critical ? LogLevel::Debug : LogLevel::Verbose, name_, "%s", text.c_str());
    }
    const size_t bucket = deltaMs < kFirstBoundMs ? 0 : static_cast<size_t>(std::log(deltaMs / kFirstBoundMs)) + 1;
    ++histogram_[std::min(bucket, histogram_.size() - 1)];
    ++packets_;
}

void JitterMonitor::WriteReport() const {
    Log(LogModule::Media, LogLevel::Debug, name_, "term max delta = %fms (total %u packets)", maxDeltaMs_, packets_);
    double lowerMs = 0;
    for (size_t i = 0; i < histogram_.size(); ++i) {
        const double upperMs = kFirstBoundMs * std::exp(i);
        const double percent = packets_ == 0 ? 0 : 100.0 * histogram_[i] / packets_;
        Log(LogModule::Media, LogLevel::Debug, name_, "\t\t[%fms - %fms) %f%% (%u packets)", lowerMs, upperMs, percent,
            histogram_[i]);
        lowerMs = upperMs;
    }
}

}  // namespace zelmo

#pragma once

#include <array>
#include <chrono>

#include "stack/rtp/RtpPacket.h"

namespace zelmo {

/// Keeps a histogram of how far the gaps between packets differ from those between their timestamps. One thread at a
/// time may use it.
class JitterMonitor {
public:
    using Clock = std::chrono::steady_clock;

    /// The name, for the log, is borrowed.
    explicit JitterMonitor(const char* name) : name_(name) {}

    void OnReceivedPacket(const stack::RtpHeader& header, Clock::time_point now);
    void WriteReport() const;

private:
    void Count(double deltaMs);

    const char* name_;
    uint32_t packets_ = 0;
    uint32_t lastTimestamp_ = 0;
    Clock::time_point lastArrival_;
    double maxDeltaMs_ = 0;
    std::array<uint32_t, 10> histogram_{};
};

}  // namespace zelmo

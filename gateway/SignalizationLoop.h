#pragma once

#include <cstdint>

#include "platform/System.h"

namespace zelmo {

/// What the host's signalization thread does on each HandleEvents of a running gateway.
class SignalizationLoop {
public:
    /// The first report comes 10 s after this.
    void Restart(uint32_t tick = platform::GetTickCount()) { lastReportTick_ = tick; }

    /// Writes the report when it is due, runs the queued tasks, and handles SIP for at most the given time.
    void HandleEvents(long timeoutMs, uint32_t tick = platform::GetTickCount());

private:
    uint32_t lastReportTick_ = 0;
};

}  // namespace zelmo

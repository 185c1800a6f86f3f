#pragma once

#include <cstdint>
#include <string>

namespace zelmo {

/// What an RTP term has carried, in milliseconds. Its media thread counts; others read under the write lock.
struct RtpStatistics {
    /// Warns of a call in which one direction held nothing but silence.
    void WriteToLog(const char* termName, const std::string& addresses) const;

    int64_t duration = 0;
    /// Frames that never came, or came after their turn.
    int64_t missing = 0;
    /// Frames that came, and that the jitter buffer left unheard to give back delay that the network no longer needs.
    int64_t shed = 0;
    int64_t received = 0;
    int64_t transmitted = 0;
    /// These two are only measured for G.711.
    int64_t receivedNonSilence = 0;
    int64_t transmittedNonSilence = 0;
};

}  // namespace zelmo

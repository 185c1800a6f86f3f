#pragma once

#include <cstdint>
#include <string>

namespace zelmo {

/// What an RTP term has carried, in milliseconds. Its media thread counts; others read under the write lock.
struct RtpStatistics {
    /// Warns of a call in which one direction held nothing but silence.
    void WriteToLog(const char* termName, const std::string& addresses) const;

    int64_t duration = 0;
    int64_t missing = 0;
    int64_t received = 0;
    int64_t transmitted = 0;
    /// These two are only measured for G.711.
    int64_t receivedNonSilence = 0;
    int64_t transmittedNonSilence = 0;
};

}  // namespace zelmo

#include "media/rtp/RtpStatistics.h"

#include "services/Log.h"

namespace zelmo {

void RtpStatistics::WriteToLog(const char* termName, const std::string& addresses) const {
    constexpr int kLongReceivedSilenceMs = 1000;
    constexpr int kLongTransmittedSilenceMs = 10000;
    const bool suspicious = (receivedNonSilence == 0 && received > kLongReceivedSilenceMs) ||
                            (transmittedNonSilence == 0 && transmitted > kLongTransmittedSilenceMs);
    const auto percent = [&](int64_t part) { return duration == 0 ? 0 : 100.0 * part / duration; };

    Log(LogModule::Media, suspicious ? LogLevel::Warning : LogLevel::Debug, termName,
        "destroying RTP term (%s)\r\n"
        "\t\tRTP duration: %lims\r\n"
        "\t\tmissing frames duration: %lims (%f%%)\r\n"
        "\t\treceived frames duration: %lims (%f%%) (%lims non-silence)\r\n"
        "\t\ttransmitted frames: %lims (%lims non-silence)\r\n"
        "\t\tshed frames duration: %lims (%f%%)",
        addresses.c_str(), duration, missing, percent(missing), received, percent(received), receivedNonSilence,
        transmitted, transmittedNonSilence, shed, percent(shed));
}

}  // namespace zelmo

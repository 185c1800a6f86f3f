#pragma once

#include <optional>

#include "tests/support/Process.h"

namespace zelmo::test {

/// Replaces this process's sound devices by a private PulseAudio null sink, which runs in real time without hardware
/// and captures what is played on it. Make it before any other thread starts: it changes the environment.
class SoundCard {
public:
    enum class Kind {
        Loopback,
        PlaybackOnly,
        Unpaced,  ///< ALSA's null device instead: it needs no server, and runs as fast as it can
        Missing,
    };

    explicit SoundCard(Kind kind);

    /// Another program that records what is played, as raw 8 kHz 16-bit samples.
    static Process Record(const std::string& path);

private:
    TemporaryFolder folder_;
    std::optional<Process> server_;
};

}  // namespace zelmo::test

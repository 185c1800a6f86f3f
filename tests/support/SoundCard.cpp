/*
 * Points the process's ALSA and PulseAudio clients at a temporary folder and, for the kinds that
 * need it, runs a private server there. The constructor writes the configuration, sets the
 * environment, starts the server and waits until it answers, in that order. Recording uses a
 * separate client program.
 */
#include "tests/support/SoundCard.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/Wait.h"

namespace zelmo::test {
namespace {

const char* AlsaConfiguration(SoundCard::Kind kind) {
    switch (kind) {
        case SoundCard::Kind::PlaybackOnly:
            // With no capture half, the device opens for playback only.
            return "pcm.default { type asym playback.pcm.type pulse }";
        case SoundCard::Kind::Unpaced:
            return "pcm.default.type null";
        default:
            // A missing card is one without its server: PortAudio asserts that some device is configured.
            return "pcm.default.type pulse";
    }
}

}  // namespace

SoundCard::SoundCard(Kind kind) {
    const std::string socket = folder_ / "socket";
    WriteTextFile(folder_ / "alsa.conf", AlsaConfiguration(kind));
    setenv("ALSA_CONFIG_PATH", (folder_ / "alsa.conf").c_str(), true);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), true);
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        setenv(variable, folder_.Path().c_str(), true);
    // For Missing, PULSE_SERVER now names a socket on which nobody listens, so opening the device
    // fails.
    if (kind == Kind::Unpaced || kind == Kind::Missing)
        return;

    server_.emplace(std::vector<std::string>{
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm",
        "--realtime=no", "--high-priority=no", "--load=module-null-sink rate=8000 channels=1 format=s16le norewinds=1",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    // The server needs time to create its socket; pactl succeeds only once it answers there.
    if (!WaitUntil([] { return Process({"pactl", "info"}).Wait() == 0; }))
        throw std::runtime_error("PulseAudio does not start: " + server_->Output());
}

Process SoundCard::Record(const std::string& path) {
    return Process({"parecord", "--raw", "--rate=8000", "--channels=1", "--format=s16le", "--latency-msec=50", path});
}

}  // namespace zelmo::test

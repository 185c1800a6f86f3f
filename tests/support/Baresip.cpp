#include "tests/support/Baresip.h"

#include <csignal>
#include <stdexcept>

#include "tests/support/Wait.h"

namespace zelmo::test {
namespace {

/// The gateway holds 5060 on every address.
constexpr const char* kPort = ":5062";

constexpr const char* kCommonConfiguration = R"(
module_path /usr/lib/baresip/modules
call_max_calls 1000
audio_player aubridge,speaker
audio_alert aubridge,bell
module g711.so
module aubridge.so
module_tmp account.so
)";

constexpr const char* kSpeakingConfiguration = R"(
audio_source aufile,says.wav
module aufile.so
module sndfile.so
module_app menu.so
)";

constexpr const char* kEchoConfiguration = R"(
audio_source aubridge,microphone
module_app echo.so
)";

}  // namespace

Baresip::Baresip(const Options& options) : uri_("sip:baresip@" + options.address + kPort) {
    Configure(options);
    std::vector<std::string> command{"baresip", "-4", "-f", folder_.Path()};
    if (!options.dials.empty())
        command.insert(command.end(), {"-e", "/dial " + options.dials});
    process_.emplace(command, folder_.Path());

    const auto isReady = [&] { return Output().find("baresip is ready") != std::string::npos; };
    if (!WaitUntil([&] { return isReady() || !process_->IsRunning(); }) || !isReady())
        throw std::runtime_error("baresip did not start:\n" + Output());
}

void Baresip::Configure(const Options& options) const {
    const bool echoes = options.says.empty();
    WriteTextFile(folder_ / "config", "net_interface " + options.address + "\nsip_listen " + options.address + kPort +
                                          kCommonConfiguration +
                                          (echoes ? kEchoConfiguration : kSpeakingConfiguration));
    // The echo module does its own answering.
    WriteTextFile(folder_ / "accounts", "<" + uri_ + ">;regint=0;audio_codecs=" + options.codec +
                                            ";answermode=" + (echoes ? "manual" : "auto") + "\n");
    if (!echoes) {
        WriteFile(folder_ / "says.raw", ToBytes(options.says));
        RunCommand({"sox", "-t", "s16", "-r", "8000", "-c", "1", folder_ / "says.raw", folder_ / "says.wav"});
    }
}

Pcm Baresip::StopAndGetWhatItHeard() {
    process_->Signal(SIGTERM);
    process_->Wait();
    for (const auto& file : std::filesystem::directory_iterator(folder_.Path())) {
        if (file.path().string().ends_with("-dec.wav"))
            return ReadAudioFile(file.path());
    }
    return {};
}

}  // namespace zelmo::test

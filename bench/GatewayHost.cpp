#include "bench/GatewayHost.h"

#include <sys/wait.h>

#include <csignal>

#include "bench/Benchmark.h"

namespace zelmo::bench {
namespace {

std::vector<std::string> Command(int sipPort, std::map<Zelmo_SIP::Setting, int> settings) {
    settings[Zelmo_SIP::Setting::SipPort] = sipPort;
    std::vector<std::string> command{ZELMO_PROGRAM_DIR "/echo-host", ZELMO_LIBRARY_DIR "/libZelmo.SIP.unmanaged.so"};
    for (const auto& [id, value] : settings)
        command.insert(command.end(), {std::to_string(static_cast<long>(id)), std::to_string(value)});
    return command;
}

}  // namespace

void AwaitPort(const test::Process& process, const char* address, int port) {
    if (!test::WaitUntilUdpPortIsOpen(address, port))
        throw std::runtime_error("a contender did not start:\n" + process.Output());
}

GatewayHost::GatewayHost(int sipPort, std::map<Zelmo_SIP::Setting, int> settings)
    : sipPort_(sipPort), process_(Command(sipPort, std::move(settings))) {
    waitpid(process_.Id(), nullptr, WUNTRACED);
    ownMemory_ = ResidentMemory(process_.Id());
    process_.Signal(SIGCONT);
    AwaitPort(process_, "0.0.0.0", sipPort);
}

double GatewayHost::GatewayMegabytes() const {
    return (ResidentMemory(process_.Id()) - ownMemory_) * (1 << 20) / 1e6;
}

}  // namespace zelmo::bench

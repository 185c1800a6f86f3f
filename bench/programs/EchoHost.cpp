// The leanest host that echoes its callers, for measuring the real library from outside:
//
//     echo-host LIBRARY [THREADS]
//
// It stops itself before it loads the library, so that its own size can be taken, and goes on at SIGCONT.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>

#include "examples/Host.h"
#include "tests/host/EchoCall.h"

namespace {

/// The defaults, but for the number of media threads and of receiver threads, unless that is 0.
class ThreadSettings : public Settings {
public:
    explicit ThreadSettings(long threads) : threads_(threads) {}

    HRESULT GetIntSettingsValue(Setting id, long, long* value) override {
        if (threads_ > 0 && (id == Setting::MediaThreads || id == Setting::ReceiverThreads))
            *value = threads_;
        return S_OK;
    }

private:
    const long threads_;
};

ComPtr<IMediaGateway> LoadGateway(const char* path) {
    void* library = dlopen(path, RTLD_NOW);
    if (!library)
        throw std::runtime_error(dlerror());
    ComPtr<IMediaGateway> gateway;
    reinterpret_cast<decltype(&CreateMediaGateway)>(dlsym(library, "CreateMediaGateway"))(gateway.Put());
    return gateway;
}

}  // namespace

int main(int argc, char** argv) {
    const auto settings = MakeCom<ThreadSettings>(argc > 2 ? std::atol(argv[2]) : 0);
    const auto events = MakeCom<GatewayEvents>();
    std::raise(SIGSTOP);

    const ComPtr<IMediaGateway> gateway = LoadGateway(argv[1]);
    events->onIncomingCall = [&](ISIPUserAgent* agent, const std::string&) {
        return MakeCom<zelmo::test::EchoCall>(*gateway, settings, agent);
    };
    Check(gateway->Create(events.Get(), settings.Get(), nullptr, nullptr), "start the gateway");
    while (gateway->HandleEvents(1000, nullptr, nullptr) == S_OK) {
    }
    return EXIT_FAILURE;
}

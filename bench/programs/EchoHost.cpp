// The leanest host that echoes its callers, for measuring the real library from outside:
//
//     echo-host LIBRARY [SETTING VALUE]...
//
// It stops itself before it loads the library, so that its own size can be taken, and goes on at SIGCONT.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <map>

#include "examples/Host.h"
#include "tests/host/EchoCall.h"

namespace {

struct ArgumentSettings : Settings {
    HRESULT GetIntSettingsValue(Setting id, long, long* value) override {
        if (values.contains(id))
            *value = values.at(id);
        return S_OK;
    }

    std::map<Setting, long> values;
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
    const auto settings = MakeCom<ArgumentSettings>();
    for (int i = 2; i + 1 < argc; i += 2)
        settings->values[static_cast<Setting>(std::stol(argv[i]))] = std::stol(argv[i + 1]);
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

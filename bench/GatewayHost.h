// The contenders that answer calls in processes of their own: the gateway's library in the leanest host that echoes.
#pragma once

#include <map>

#include "interfaces/Settings.h"
#include "tests/support/Process.h"
#include "tests/support/SipPeer.h"

namespace zelmo::bench {

/// Throws, with what the process wrote, unless it opens the port soon.
void AwaitPort(const test::Process& process, const char* address, int port);

/// The echo host at 127.0.0.2 on a SIP port of its own, with these settings beside the defaults.
class GatewayHost {
public:
    GatewayHost(int sipPort, std::map<Zelmo_SIP::Setting, int> settings);

    test::SipDestination Destination() const { return {.port = sipPort_}; }
    pid_t ProcessId() const { return process_.Id(); }
    /// What its resident memory has grown by since before it loaded the library.
    double GatewayMegabytes() const;

private:
    const int sipPort_;
    test::Process process_;
    double ownMemory_;
};

}  // namespace zelmo::bench

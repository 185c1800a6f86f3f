#pragma once

#include <sys/types.h>

#include <deque>

#include "tests/host/Caller.h"

namespace zelmo::bench {

using Milliseconds = std::chrono::duration<double, std::milli>;

/// When the packet that was last read from the socket had arrived, by the system clock. The first use switches the
/// stamping on.
Milliseconds LastArrival(int socket);

/// Twelve A-law calls to another process that echoes them. Arrivals are timed by the kernel, so our own scheduling
/// does not show in them.
class EchoLoad {
public:
    static constexpr size_t kCalls = 12;

    enum class Pacing {
        Spread,  ///< evenly over the 20 ms, as from separate telephones: every packet wakes the receiver
        InStep,  ///< all calls' packets at once, as from one trunk or media server
    };

    struct Figures {
        double cpuPercent;
        /// Between a call's packets.
        std::vector<double> gapsMs;
        /// From INVITE to 200.
        std::vector<double> setUpsMs;
    };

    /// Places the calls.
    EchoLoad(const test::SipDestination& callee, pid_t process);
    /// Without SIP, to consecutive ports.
    EchoLoad(stack::SocketAddress firstPort, pid_t process);

    /// These throw unless the audio comes back.
    Figures Talk(std::chrono::milliseconds duration, Pacing pacing = Pacing::Spread);
    /// The last caller hangs up and calls again, over and over, while the others talk.
    Figures TalkAndRedial(std::chrono::milliseconds duration);

private:
    test::Caller& AddCaller(const test::SipDestination& callee);
    Figures Talk(std::chrono::milliseconds duration, Pacing pacing, size_t talkers);

    const pid_t process_;
    std::deque<test::Caller> callers_;
};

}  // namespace zelmo::bench

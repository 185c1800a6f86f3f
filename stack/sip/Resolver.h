#pragma once

#include <condition_variable>
#include <thread>

#include "stack/sip/EventLoop.h"
#include "stack/sip/Message.h"

namespace zelmo::stack::sip {

/// Finds where a request goes: to its first Route, or else to its request URI. The lookup of a host name may take
/// seconds, so the caller holds no lock and is not the thread that handles events, if it can help it.
Status ResolveNextHop(const Message& request, SocketAddress& destination);

/// Looks host names up on a thread of its own, so that a name which a peer chose cannot stall the endpoint.
class Resolver {
public:
    using Handler = std::function<void(Status, const SocketAddress&)>;
    using NamesHandler = std::function<void(std::vector<ResolvedName>)>;

    /// Of the names in one request, those beyond the first few are given up at once.
    static constexpr size_t kMostNamesAtOnce = 4;

    explicit Resolver(EventLoop& loop) : loop_(loop) {}

    /// Whether ResolveNextHop would ask a name server.
    static bool NeedsLookup(const Message& request);

    /// The handler runs later, under the SIP lock, as this method does. Lookups end in the order that they began.
    Status Lookup(Message request, Handler handler);
    /// The same for a list of host names, each with its own result, in the order given.
    Status Lookup(std::vector<std::string> names, NamesHandler handler);

    /// How many lookups have yet to end. The caller holds the SIP lock.
    size_t Pending() const { return jobs_.size(); }

    /// Waits for the lookup in progress and drops the others. The loop is closed, and the caller holds no lock.
    void Close();

private:
    struct Job {
        std::function<void()> lookUp;  ///< Runs with no lock held.
        std::function<void()> finish;  ///< Runs under the SIP lock.
    };

    Status Queue(Job job);
    void Work();

    EventLoop& loop_;
    std::deque<Job> jobs_;
    std::condition_variable_any changed_;
    std::thread thread_;
};

}  // namespace zelmo::stack::sip

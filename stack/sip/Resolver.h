#pragma once

#include <memory>
#include <thread>

#include "stack/sip/EventLoop.h"
#include "stack/sip/Message.h"

namespace zelmo::stack::sip {

/// Finds where a request goes: to its first Route, or else to its request URI. The lookup of a host name may take
/// seconds, so the caller holds no lock and is not the thread that handles events, if it can help it.
Status ResolveNextHop(const Message& request, SocketAddress& destination);

/// Looks host names up on a thread of its own, so that a name which a peer chose cannot stall the endpoint.
///
/// Nothing waits for a lookup that has begun, not even Close: a name server may take a minute to give up. The thread
/// then finishes on its own, touching nothing of the resolver or the loop, and is joined when the library is unloaded.
class Resolver {
public:
    using Handler = std::function<void(Status, const SocketAddress&)>;
    using NamesHandler = std::function<void(std::vector<ResolvedName>)>;

    /// Of the names in one request, those beyond the first few are given up at once.
    static constexpr size_t kMostNamesAtOnce = 4;

    explicit Resolver(EventLoop& loop);
    Resolver(const Resolver&) = delete;
    ~Resolver() { Close(); }

    /// Whether ResolveNextHop would ask a name server.
    static bool NeedsLookup(const Message& request);

    /// The handler runs later, under the SIP lock, as this method does. Lookups end in the order that they began.
    Status Lookup(Message request, Handler handler);
    /// The same for a list of host names, each with its own result, in the order given.
    Status Lookup(std::vector<std::string> names, NamesHandler handler);

    /// How many lookups have yet to end.
    size_t Pending() const;

    /// Drops the lookups, and lets the one in progress finish unheard. The loop is closed, and the caller holds no
    /// lock.
    void Close();

private:
    struct Job {
        std::function<void()> lookUp;  ///< Runs with no lock held.
        std::function<void()> finish;  ///< Runs under the SIP lock.
    };
    struct Queue;

    Status Add(Job job);
    static void Work(const std::shared_ptr<Queue>& queue, EventLoop& loop);

    EventLoop& loop_;
    const std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace zelmo::stack::sip

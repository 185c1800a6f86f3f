#include "stack/sip/Resolver.h"

#include <condition_variable>
#include <optional>
#include <ranges>
#include <shared_mutex>

#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

constexpr size_t kMostWaitingLookups = 256;

/// The threads of closed resolvers, each until its last lookup ends.
class UnfinishedThreads {
public:
    ~UnfinishedThreads() {
        for (auto& [thread, hasEnded] : threads_)
            thread.join();
    }

    void Add(std::thread thread, std::function<bool()> hasEnded) {
        const std::lock_guard lock(mutex_);
        std::erase_if(threads_, [](auto& entry) {
            if (!entry.second())
                return false;
            entry.first.join();
            return true;
        });
        threads_.emplace_back(std::move(thread), std::move(hasEnded));
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::thread, std::function<bool()>>> threads_;
};

UnfinishedThreads unfinishedThreads;

struct NextHop {
    std::string host;
    uint16_t port;
};

std::optional<NextHop> FindNextHop(const Message& request) {
    Uri uri = request.RequestUri();
    // A strict router is in the request URI already (RFC 3261 section 12.2.1.1).
    const auto route = NameAddress::Parse(request.Find("Route").value_or(""));
    if (route && !request.IsStrictlyRouted())
        uri = route->uri;
    // A sips URI asks for TLS, and must not travel in the clear.
    if (!EqualsIgnoringCase(uri.Scheme(), "sip"))
        return std::nullopt;
    const std::string maddr = uri.Parameter("maddr").value_or("");
    return NextHop{maddr.empty() ? uri.Host() : maddr, uri.Port().value_or(kDefaultPort)};
}

}  // namespace

Status ResolveNextHop(const Message& request, SocketAddress& destination) {
    const auto hop = FindNextHop(request);
    return hop ? pj_sockaddr_in_init(destination, hop->host, hop->port) : Status::SipInvalidUri;
}

bool Resolver::NeedsLookup(const Message& request) {
    const auto hop = FindNextHop(request);
    return hop && !SocketAddress::Parse(hop->host);
}

/// What a resolver shares with its thread, which may outlive it.
struct Resolver::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    /// Including the one that the thread has taken.
    size_t pending = 0;
    /// Set under both locks; the thread reads it under either.
    bool closed = false;
    bool hasEnded = false;
    /// Held by the thread while it hands a result to the loop, so that Close knows when the loop is no longer touched.
    std::shared_mutex handOver;
};

Resolver::Resolver(EventLoop& loop) : loop_(loop), queue_(std::make_shared<Queue>()) {}

Status Resolver::Lookup(Message request, Handler handler) {
    auto found = std::make_shared<std::pair<Status, SocketAddress>>();
    return Add({[request = std::move(request), found] { found->first = ResolveNextHop(request, found->second); },
                [handler = std::move(handler), found] { handler(found->first, found->second); }});
}

Status Resolver::Lookup(std::vector<std::string> names, NamesHandler handler) {
    auto found = std::make_shared<std::vector<ResolvedName>>();
    for (std::string& name : names)
        found->push_back({std::move(name), Status::TooMany, {}});
    return Add({[found] {
                    for (ResolvedName& entry : *found | std::views::take(kMostNamesAtOnce))
                        entry.status = pj_sockaddr_in_init(entry.address, entry.name, 0);
                },
                [handler = std::move(handler), found] { handler(std::move(*found)); }});
}

size_t Resolver::Pending() const {
    const std::lock_guard lock(queue_->mutex);
    return queue_->pending;
}

Status Resolver::Add(Job job) {
    if (loop_.IsClosed())
        return Status::InvalidOperation;
    const std::lock_guard lock(queue_->mutex);
    if (queue_->closed)
        return Status::InvalidOperation;
    if (queue_->pending >= kMostWaitingLookups)
        return Status::TooMany;
    if (!thread_.joinable())
        thread_ = std::thread(&Resolver::Work, queue_, std::ref(loop_));
    queue_->jobs.push_back(std::move(job));
    ++queue_->pending;
    queue_->changed.notify_one();
    return Status::Success;
}

void Resolver::Close() {
    std::deque<Job> dropped;
    {
        const std::unique_lock handOver(queue_->handOver);
        const std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
        dropped.swap(queue_->jobs);
    }
    queue_->changed.notify_one();
    if (thread_.joinable()) {
        unfinishedThreads.Add(std::move(thread_), [queue = queue_] {
            const std::lock_guard lock(queue->mutex);
            return queue->hasEnded;
        });
    }
}

void Resolver::Work(const std::shared_ptr<Queue>& queue, EventLoop& loop) {
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(queue->mutex);
            queue->changed.wait(lock, [&] { return !queue->jobs.empty() || queue->closed; });
            if (queue->closed)
                break;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        job->lookUp();
        const std::shared_lock handOver(queue->handOver);
        if (queue->closed)
            break;
        const auto lock = loop.Lock();
        job->finish();
        job.reset();
        const std::lock_guard counted(queue->mutex);
        --queue->pending;
    }
    const std::lock_guard lock(queue->mutex);
    queue->hasEnded = true;
}

}  // namespace zelmo::stack::sip

#include "stack/sip/Resolver.h"

#include <ranges>

#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

constexpr size_t kMostWaitingLookups = 256;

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

Status Resolver::Lookup(Message request, Handler handler) {
    auto found = std::make_shared<std::pair<Status, SocketAddress>>();
    return Queue({[request = std::move(request), found] { found->first = ResolveNextHop(request, found->second); },
                  [handler = std::move(handler), found] { handler(found->first, found->second); }});
}

Status Resolver::Lookup(std::vector<std::string> names, NamesHandler handler) {
    auto found = std::make_shared<std::vector<ResolvedName>>();
    for (std::string& name : names)
        found->push_back({std::move(name), Status::TooMany, {}});
    return Queue({[found] {
                      for (ResolvedName& entry : *found | std::views::take(kMostNamesAtOnce))
                          entry.status = pj_sockaddr_in_init(entry.address, entry.name, 0);
                  },
                  [handler = std::move(handler), found] { handler(std::move(*found)); }});
}

Status Resolver::Queue(Job job) {
    if (loop_.IsClosed())
        return Status::InvalidOperation;
    if (jobs_.size() >= kMostWaitingLookups)
        return Status::TooMany;
    if (!thread_.joinable())
        thread_ = std::thread(&Resolver::Work, this);
    jobs_.push_back(std::move(job));
    changed_.notify_one();
    return Status::Success;
}

void Resolver::Close() {
    changed_.notify_one();
    if (thread_.joinable())
        thread_.join();
    jobs_.clear();
}

void Resolver::Work() {
    auto lock = loop_.Lock();
    for (;;) {
        changed_.wait(lock, [&] { return !jobs_.empty() || loop_.IsClosed(); });
        if (loop_.IsClosed())
            return;
        const Job& job = jobs_.front();
        lock.unlock();
        job.lookUp();
        lock.lock();
        if (loop_.IsClosed())
            return;
        job.finish();
        jobs_.pop_front();
    }
}

}  // namespace zelmo::stack::sip

// A name server on the loopback, at which a test points this program's resolver. It shares no code with the gateway.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zelmo::test {

/// Answers the A queries for the names that it knows, and leaves every other query unanswered, as a server that has
/// gone silent does. While it lives, every lookup of this program asks it and nothing else, once.
class NameServer {
public:
    /// The names map to dotted decimal. A lookup that gets no answer fails after the silence.
    explicit NameServer(std::map<std::string, std::string> known, std::chrono::seconds silence,
                        const std::string& address = "127.0.0.53");
    NameServer(const NameServer&) = delete;
    /// Puts back the resolver's server of the namespace, where none listens.
    ~NameServer();

    /// How many queries have come for the name.
    int QueriesFor(const std::string& name);

private:
    void Serve();

    const std::map<std::string, std::string> known_;
    const int socket_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<std::string, int> queries_;
    std::thread thread_;
};

}  // namespace zelmo::test

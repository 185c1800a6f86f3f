// The floor under the gateway's CPU figures: it echoes 12 streams on consecutive ports of 127.0.0.2 with the same
// threads, wake-ups and socket calls, and does nothing else.
//
//     bare-echo FIRST-PORT THREADS
#include <arpa/inet.h>
#include <sys/epoll.h>

#include <array>
#include <chrono>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// The last packet, and where it came from.
struct Line {
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    std::mutex mutex;
    std::array<char, 172> packet{};
    sockaddr peer{};
};

std::array<Line, 12> lines;

[[noreturn]] void Receive(int epoll) {
    for (std::array<epoll_event, lines.size()> events{};;) {
        const int count = epoll_wait(epoll, events.data(), events.size(), -1);
        for (const epoll_event& event : std::span(events).first(std::max(count, 0))) {
            Line& line = lines[event.data.u64];
            const std::lock_guard lock(line.mutex);
            socklen_t size = sizeof line.peer;
            recvfrom(line.socket, line.packet.data(), line.packet.size(), 0, &line.peer, &size);
        }
    }
}

/// Each of the thread's lines sends in every other tick.
[[noreturn]] void Tick(size_t thread, size_t threads) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t tick = 0;; ++tick) {
        std::this_thread::sleep_until(start + tick * 10ms);
        for (size_t index = thread + tick % 2 * threads; index < lines.size(); index += 2 * threads) {
            Line& line = lines[index];
            const std::lock_guard lock(line.mutex);
            sendto(line.socket, line.packet.data(), line.packet.size(), 0, &line.peer, sizeof line.peer);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return EXIT_FAILURE;
    const size_t firstPort = std::stoul(argv[1]);
    const size_t count = std::stoul(argv[2]);

    const int epoll = epoll_create1(0);
    for (size_t index = 0; index < lines.size(); ++index) {
        const sockaddr_in local{AF_INET, htons(firstPort + index), {inet_addr("127.0.0.2")}, {}};
        epoll_event event{EPOLLIN | EPOLLET, {.u64 = index}};
        if (bind(lines[index].socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            epoll_ctl(epoll, EPOLL_CTL_ADD, lines[index].socket, &event) != 0)
            return EXIT_FAILURE;
    }
    std::vector<std::jthread> threads;
    for (size_t thread = 0; thread < count; ++thread) {
        threads.emplace_back(Receive, epoll);
        threads.emplace_back(Tick, thread, count);
    }
}

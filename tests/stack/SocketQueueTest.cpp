#include <gmock/gmock.h>
#include <sys/resource.h>

#include <future>
#include <numeric>

#include "stack/Log.h"
#include "stack/SocketQueue.h"
#include "tests/stack/UdpPeer.h"

namespace zelmo::test {
namespace {

using namespace stack;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr auto kForever = 60s;

std::vector<std::string> logLines;

class SocketQueueTest : public testing::Test {
protected:
    SocketQueueTest() {
        EXPECT_EQ(SocketQueue::Create(queue), Status::Success);
        logLines.clear();
        SetLogWriter([](int level, std::string_view text) {
            logLines.push_back(std::to_string(level) + ' ' + std::string(text));
        });
    }
    ~SocketQueueTest() override { SetLogWriter(nullptr); }

    std::shared_ptr<QueuedSocket> Add(QueuedSocket::Handler handler) {
        UdpSocket socket;
        EXPECT_EQ(socket.Open(Address("127.0.0.2", 0)), Status::Success);
        std::shared_ptr<QueuedSocket> added;
        EXPECT_EQ(queue->Add(std::move(socket), 100, std::move(handler), added), Status::Success);
        return added;
    }

    std::vector<std::jthread> StartPollers(int count) {
        std::vector<std::jthread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this](const std::stop_token& stop) {
                while (!stop.stop_requested())
                    queue->Poll(10ms);
            });
        }
        return threads;
    }

    std::unique_ptr<SocketQueue> queue;
    UdpPeer peer{"127.0.0.3"};
};

TEST_F(SocketQueueTest, ManyPollersHandleOneSocketsPacketsSinglyAndInOrder) {
    std::vector<uint8_t> seen;
    std::atomic<size_t> count = 0;
    std::atomic<bool> inside = false;
    const auto socket = Add([&](const Datagram& datagram) {
        EXPECT_FALSE(inside.exchange(true));
        EXPECT_EQ(datagram.source, peer.Local());
        seen.push_back(datagram.bytes[0]);
        std::this_thread::yield();
        inside = false;
        ++count;
    });
    const auto pollers = StartPollers(4);

    std::vector<uint8_t> sent(5000);
    std::iota(sent.begin(), sent.end(), 0);
    for (size_t i = 0; i < sent.size(); ++i) {
        peer.Send({sent[i]}, socket->LocalAddress());
        if (i % 100 == 99) {
            ASSERT_TRUE(WaitUntil([&] { return count == i + 1; }));
        }
    }
    EXPECT_EQ(seen, sent);
}

TEST_F(SocketQueueTest, AStuckHandlerHoldsUpNeitherOtherSocketsNorOtherThreadsAndCloseWaitsForIt) {
    std::atomic<bool> stuck = false, release = false;
    std::atomic<int> others = 0;
    const auto slow = Add([&](const Datagram&) {
        stuck = true;
        EXPECT_TRUE(WaitUntil([&] { return release.load(); }));
        stuck = false;
    });
    const auto quick = Add([&](const Datagram&) { ++others; });
    const auto pollers = StartPollers(2);

    peer.Send({1}, slow->LocalAddress());
    ASSERT_TRUE(WaitUntil([&] { return stuck.load(); }));
    for (int i = 1; i <= 5; ++i) {
        peer.Send({1}, slow->LocalAddress());
        peer.Send({1}, quick->LocalAddress());
        ASSERT_TRUE(WaitUntil([&] { return others == i; }));
    }
    release = true;
    slow->Close();
    EXPECT_FALSE(stuck);
    EXPECT_NO_THROW(UdpPeer("127.0.0.2", slow->LocalAddress().port));
}

TEST_F(SocketQueueTest, OversizedPacketsAreDroppedAndAThrowingHandlerStallsNothing) {
    std::vector<size_t> sizes;
    const auto throwing = Add([](const Datagram&) { throw std::runtime_error("fault"); });
    const auto socket = Add([&](const Datagram& datagram) { sizes.push_back(datagram.bytes.size()); });
    peer.Send({1}, throwing->LocalAddress());
    for (const size_t size : {100, 101, 0})
        peer.Send(Bytes(size), socket->LocalAddress());

    EXPECT_THROW(queue->Poll(kForever), std::runtime_error);
    EXPECT_THAT(sizes, ElementsAre(100, 0));
    peer.Send({1}, throwing->LocalAddress());
    EXPECT_THROW(queue->Poll(kForever), std::runtime_error);
}

TEST_F(SocketQueueTest, AWakeReachesOnePollerAndAStopReachesAll) {
    const auto poll = [&] { return std::async(std::launch::async, [&] { queue->Poll(kForever); }); };
    queue->Wake();
    EXPECT_EQ(poll().wait_for(20s), std::future_status::ready);
    const std::future<void> waiting[] = {poll(), poll(), poll()};
    for (const auto& poller : waiting)
        EXPECT_EQ(poller.wait_for(10ms), std::future_status::timeout);

    queue->StopWaiting();
    for (const auto& poller : waiting)
        EXPECT_EQ(poller.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(poll().wait_for(20s), std::future_status::ready);
}

TEST_F(SocketQueueTest, PendingSendsLeaveInOrderWhileThoseThatMayNotWaitAreDropped) {
    const auto socket = Add([](const Datagram&) {});
    ssize_t length = 0;
    const auto send = [&](uint8_t byte, unsigned flags) {
        length = 1;
        return pj_ioqueue_sendto(*socket, &byte, length, flags, peer.Local());
    };

    EXPECT_EQ(send(1, PJ_IOQUEUE_ALWAYS_ASYNC), Status::Pending);
    EXPECT_EQ(send(2, 0), Status::Pending);
    EXPECT_EQ(ToNumber(send(3, PJ_IOQUEUE_NO_PENDING_SEND)), 130035);
    EXPECT_EQ(length, -1);
    EXPECT_THAT(logLines,
                Contains(AllOf(testing::StartsWith("2 halvo trace first send trial failed"), HasSubstr("() = 10035"))));
    EXPECT_THAT(peer.Drain(), ElementsAre());

    queue->Poll(kForever);
    EXPECT_EQ(send(4, PJ_IOQUEUE_NO_PENDING_SEND), Status::Success);
    EXPECT_THAT(peer.Drain(), ElementsAre(Bytes{1}, Bytes{2}, Bytes{4}));

    queue.reset();
    EXPECT_EQ(send(5, 0), Status::Cancelled);
}

// Every 127.x address is this host's, and 127.0.0.1 is the system's choice of source for each of them.
TEST_F(SocketQueueTest, ASocketOnEveryAddressHearsWhichOneEachPacketCameToAndSendsFromTheOneItIsGiven) {
    UdpSocket bound;
    ASSERT_EQ(bound.Open(Address("0.0.0.0", 0)), Status::Success);
    ASSERT_EQ(bound.ReportDestinations(), Status::Success);
    const uint16_t port = bound.LocalAddress().port;
    std::vector<SocketAddress> destinations;
    std::shared_ptr<QueuedSocket> socket;
    ASSERT_EQ(queue->Add(
                  std::move(bound), 100,
                  [&](const Datagram& datagram) { destinations.push_back(datagram.destination); }, socket),
              Status::Success);
    peer.Send({1}, Address("127.0.0.2", port));
    peer.Send({2}, Address("127.0.0.9", port));
    ASSERT_TRUE(WaitUntil([&] {
        queue->Poll(10ms);
        return destinations.size() == 2;
    }));
    EXPECT_THAT(destinations, ElementsAre(Address("127.0.0.2", port), Address("127.0.0.9", port)));

    const auto send = [&](uint8_t byte, unsigned flags, const char* source) {
        ssize_t length = 1;
        return pj_ioqueue_sendto(*socket, &byte, length, flags, peer.Local(), Address(source, 0));
    };
    EXPECT_EQ(send(1, 0, "127.0.0.9"), Status::Success);
    EXPECT_EQ(send(2, PJ_IOQUEUE_ALWAYS_ASYNC, "127.0.0.2"), Status::Pending);
    // No address of this host, as after a floating address has moved on.
    EXPECT_EQ(send(3, 0, "192.0.2.1"), Status::Pending);
    EXPECT_EQ(send(4, 0, "0.0.0.0"), Status::Pending);
    queue->Poll(kForever);
    std::vector<std::pair<Bytes, SocketAddress>> received;
    while (auto packet = peer.ReceiveFrom(0ms))
        received.push_back(std::move(*packet));
    EXPECT_THAT(
        received,
        ElementsAre(std::pair(Bytes{1}, Address("127.0.0.9", port)), std::pair(Bytes{2}, Address("127.0.0.2", port)),
                    std::pair(Bytes{3}, Address("127.0.0.1", port)), std::pair(Bytes{4}, Address("127.0.0.1", port))));
}

TEST_F(SocketQueueTest, AFailingSendIsTimedLoggedAndNeverQueued) {
    static std::string timed;
    static const DelayMeasureHooks hooks{
        [](const char* function, std::source_location) -> void* { return &(timed = function); },
        [](void* record, const char* action, double, double) {
            *static_cast<std::string*>(record) += std::string(": ") + action;
        }};
    SetDelayMeasureHooks(&hooks);
    ssize_t length = 1;
    EXPECT_EQ(ToNumber(pj_ioqueue_sendto(*Add([](const Datagram&) {}), "x", length, 0, Address("0.0.0.0", 4000))),
              130049);
    SetDelayMeasureHooks(nullptr);

    EXPECT_EQ(timed, "pj_ioqueue_sendto: executing WSASendTo() procedure");
    EXPECT_THAT(logLines, ElementsAre(AllOf(testing::StartsWith("3 halvo trace first send"), HasSubstr("() = 10049"))));
}

TEST(UdpSocket, ReportsErrorsByTheirStackNumbers) {
    const UdpPeer taken("127.0.0.2");
    UdpSocket socket;
    EXPECT_EQ(ToNumber(socket.Open(taken.Local())), 130048);
    EXPECT_EQ(Describe(Status::AddressInUse), "Address already in use");

    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit none{0, limit.rlim_max};
    setrlimit(RLIMIT_NOFILE, &none);
    const Status exhausted = socket.Open({});
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(ToNumber(exhausted), 70010);

    SocketAddress address;
    EXPECT_EQ(pj_sockaddr_in_init(address, "localhost", 5060), Status::Success);
    EXPECT_EQ(address.ToString(), "127.0.0.1:5060");
    EXPECT_EQ(ToNumber(pj_sockaddr_in_init(address, "nowhere.invalid", 5060)), 70018);
    EXPECT_EQ(pj_sockaddr_in_init(address, "127.0.0.3", 65536), Status::InvalidArgument);
}

}  // namespace
}  // namespace zelmo::test

#include <sys/resource.h>

#include <list>

#include "media/rtp/MediaTransportPool.h"
#include "tests/media/rtp/RtpFixture.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using testing::HasSubstr;

class TransportPoolTest : public RtpFixture {
protected:
    void Restart(long prepared) {
        host.Stop();
        host.log->Clear();
        host.settings->Set(Setting::PreparedMediaTransports, prepared);
        host.StartByHand();
    }

    static std::shared_ptr<MediaTransportPool> Pool() { return MediaTransportPool::Running().Require(); }
    static int Take() { return Pool()->GetTransport("127.0.0.3")->RtpAddress().port; }

    static std::string FailureOf(const std::function<void()>& action) {
        const ExceptionPtr failure = Attempt(action);
        return failure ? failure->Message() : "";
    }
};

TEST_F(TransportPoolTest, LendsThePreparedTransportsFirstAndGrowsUpToItsMaximum) {
    host.settings->Set(Setting::MaxMediaTransports, 5);
    const auto first = Pool()->GetTransport("127.0.0.3");
    for (const int port : {16002, 16004, 16006, 16008})
        EXPECT_EQ(Take(), port);
    EXPECT_EQ(Logged("used media transport 127.0.0.2:"), 4U);
    EXPECT_EQ(FailureOf(Take), "media transports count = 5 ran up to maximum at '127.0.0.2'");

    Pool()->ReleaseTransport(*first);
    EXPECT_EQ(FailureOf([&] { Pool()->ReleaseTransport(*first); }), "media transport is already released");
    EXPECT_EQ(Take(), 16000);

    Restart(1);
    EXPECT_EQ(FailureOf([&] { Pool()->ReleaseTransport(*first); }), "invalid media transport");
    EXPECT_EQ(Take(), 16000) << "though the old transport is still held";
}

TEST_F(TransportPoolTest, StepsOverTakenPortsAndGivesUpAfter42) {
    Restart(0);
    std::list<UdpPeer> squatters;
    for (int port = 16000; port <= 20100; port += 100)
        squatters.emplace_back("127.0.0.2", port + 1);
    EXPECT_THAT(FailureOf(Take), AllOf(HasSubstr("unable to create media transport"), HasSubstr("130048")));
    EXPECT_EQ(Logged("cannot create media transport at port"), 42U);

    squatters.pop_back();
    Restart(0);
    EXPECT_EQ(Take(), 20100);
    EXPECT_EQ(Take(), 20102);
}

TEST_F(TransportPoolTest, RunningOutOfDescriptorsHasItsOwnResultAndPasses) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "UBSan opens a pipe to check a vptr, and reports every object as broken when it cannot";
#endif
    Restart(0);
    rlimit original{};
    getrlimit(RLIMIT_NOFILE, &original);
    const auto lowestFree = static_cast<rlim_t>(stack::Descriptor(dup(0)).Get());
    ComPtr<ILocalRTPTerm> term;
    // Often enough to step through every port, first with no descriptor to spare and then with one.
    for (rlim_t attempt = 0; attempt < 16; ++attempt) {
        const rlimit scarce{lowestFree + std::min<rlim_t>(attempt, 1), original.rlim_max};
        setrlimit(RLIMIT_NOFILE, &scarce);
        const HRESULT result = TryAnswer(AudioSdp(), term);
        setrlimit(RLIMIT_NOFILE, &original);
        EXPECT_EQ(result, E_TOO_MANY_SOCKETS);
    }
    EXPECT_THAT(host.log->Errors(), testing::IsEmpty());
    ASSERT_EQ(TryAnswer(AudioSdp(), term), S_OK);
    Finish(term);
}

TEST_F(TransportPoolTest, ChoosesTheInterfaceOfTheRouteOrElseThePreferredOne) {
    RunCommand({"sh", "-c",
                "ip link add one type veth peer name two && ip addr add 10.1.0.1/24 dev one && ip link set one up && "
                "ip link set two up"});
    host.settings->Set(Setting::PreferredInterface, "10.1.0.1");
    Restart(1);
    EXPECT_EQ(Pool()->GetLocalAddress("127.0.0.9"), "127.0.0.2");
    EXPECT_EQ(Pool()->GetLocalAddress("example.invalid"), "10.1.0.1");
    EXPECT_EQ(Pool()->GetTransport("10.1.0.7")->RtpAddress().ToString(), "10.1.0.1:16000");
    EXPECT_EQ(FailureOf([] { Pool()->GetLocalAddress("198.51.100.1"); }), "GetBestInterface() failed");

    host.Stop();
    RunCommand({"sh", "-c", "ip link del one && ip addr del 127.0.0.2/8 dev lo"});
    EXPECT_THROW(host.StartByHand(), std::runtime_error);
    EXPECT_EQ(Logged("no network interfaces found"), 1U);
    RunCommand({"ip", "addr", "add", "127.0.0.2/8", "dev", "lo"});
}

}  // namespace
}  // namespace zelmo::test

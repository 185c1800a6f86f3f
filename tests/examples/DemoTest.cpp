#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/Baresip.h"
#include "tests/support/SipPeer.h"
#include "tests/support/Wait.h"

namespace zelmo::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

/// Speech, and not the silence of an idle call.
constexpr double kAudibleDb = -40;

class Demo : public testing::Test {
protected:
    Pcm Finish(Process& demo) {
        EXPECT_EQ(demo.Wait(), 0) << demo.Output();
        EXPECT_THAT(demo.Output(), ContainsRegex("connected.*sending the digit 5.*ended.*The recording is " + path));
        EXPECT_THAT(demo.Output(), Not(HasSubstr("gateway: ")));
        return ReadAudioFile(path);
    }

    const TemporaryFolder folder;
    const std::string path = folder / "demo.wav";
};

TEST_F(Demo, CallsItselfAndRecordsItsPrompt) {
    Process demo({ZELMO_DEMO, path});
    EXPECT_GT(LevelDb(Finish(demo)), kAudibleDb);
    EXPECT_THAT(demo.Output(), HasSubstr("received the digit 5"));
}

/// Counts the datagrams that come to an address.
class UdpSink {
public:
    UdpSink(const char* host, uint16_t port) : socket_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {}, .sin_zero = {}};
        inet_pton(AF_INET, host, &address.sin_addr);
        if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + std::string(host));
    }
    UdpSink(const UdpSink&) = delete;
    ~UdpSink() { close(socket_); }

    /// Those that have come since the last count.
    int Count() const {
        int count = 0;
        for (char buffer[2048]; recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0;)
            ++count;
        return count;
    }

private:
    const int socket_;
};

// RFC 3261 section 15.1.1: the call is over once the BYE has left, however long its answer takes.
TEST_F(Demo, StopsItsAudioWhenItHangsUp) {
    Process demo({ZELMO_DEMO, "--listen", path});
    ASSERT_TRUE(WaitUntil([&] { return demo.Output().find("sip:demo@127.0.0.2:5070") != std::string::npos; }))
        << demo.Output();
    const UdpSink audio("127.0.0.3", 4000);
    SipPeer phone("127.0.0.3", 5062, {.user = "demo", .port = 5070});
    phone.Request("INVITE", {{},
                             "v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=phone\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\n"
                             "m=audio 4000 RTP/AVP 8 101\r\na=rtpmap:101 telephone-event/8000\r\n"});
    phone.Ack(phone.Expect("200"));
    const SipText bye = phone.Expect("BYE");
    EXPECT_GT(audio.Count(), 50);

    // Loopback delivers a packet before its send returns, so whatever came before the BYE has been counted.
    ASSERT_TRUE(WaitUntil([&] { return phone.CopiesOf(bye) >= 3; })) << "the BYE came three times, in 1.5 s";
    EXPECT_EQ(audio.Count(), 0) << "audio after the BYE";
    phone.Respond(bye, "200 OK");
    Finish(demo);
}

TEST_F(Demo, AnswersASoftphone) {
    Process demo({ZELMO_DEMO, "--listen", path});
    const std::string uri = "sip:demo@127.0.0.2:5070";
    ASSERT_TRUE(WaitUntil([&] { return demo.Output().find(uri) != std::string::npos; })) << demo.Output();
    Baresip softphone({.says = SpeechLasting(60), .dials = uri});

    EXPECT_GT(ShareHeard(SpeechLasting(5), Finish(demo)), 0.5);
    EXPECT_GT(LevelDb(softphone.StopAndGetWhatItHeard()), kAudibleDb);
    EXPECT_THAT(softphone.Output(), HasSubstr("received event: '5'"));
}

}  // namespace
}  // namespace zelmo::test

#include <gmock/gmock.h>

#include "services/SessionDescription.h"
#include "tests/host/TestCall.h"

namespace zelmo::test {
namespace {

using stack::Direction;
using stack::SocketAddress;
using testing::EndsWith;
using testing::HasSubstr;

const SocketAddress kRtp = *SocketAddress::Parse("10.0.0.5", 16000);
const SocketAddress kRtcp = *SocketAddress::Parse("10.0.0.6", 16001);

TEST(SessionDescription, AnOfferHasItsLinesInOrderAndANameCannotAddAny) {
    const auto offer =
        CreateSessionDescription({kRtp, kRtcp}, std::array{8, 18}, 101, "Zoë\r\na=x", Direction::SendReceive);
    const std::string id = ParseSessionDescription(offer.Get()).origin.sessionId;
    EXPECT_NEAR(std::stoul(id), static_cast<uint32_t>(std::time(nullptr) + 2208988800), 60);
    EXPECT_EQ(TextOf(offer.Get()), "v=0\r\no=- " + id + ' ' + id +
                                       " IN IP4 10.0.0.5\r\n"
                                       "s=Zoë  a=x\r\n"
                                       "c=IN IP4 10.0.0.5\r\n"
                                       "t=0 0\r\n"
                                       "m=audio 16000 RTP/AVP 8 18 101\r\n"
                                       "a=rtcp:16001 IN IP4 10.0.0.6\r\n"
                                       "a=rtpmap:8 PCMA/8000\r\n"
                                       "a=rtpmap:18 G729/8000\r\n"
                                       "a=sendrecv\r\n"
                                       "a=rtpmap:101 telephone-event/8000\r\n"
                                       "a=fmtp:101 0-15\r\n");

    for (int direction = 0; const std::string word : {"inactive", "sendonly", "recvonly"}) {
        EXPECT_THAT(CreateSessionDescription({kRtp, {}}, std::array{0}, -1, "", Direction{direction++})->Text(),
                    EndsWith("m=audio 16000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=" + word + "\r\n"));
    }
}

TEST(SessionDescription, ALongOneOfTheHostKeepsItsText) {
    const std::string text = Sdp(4000) + "a=long:" + std::string(3000, 'x') + "\r\n";
    EXPECT_EQ(TextOf(CreateSessionDescriptionFromSdp(ParseSessionDescription(DescriptionOf(text).Get())).Get()), text);
}

TEST(SessionDescription, ABadOneOfTheHostRaisesItsReason) {
    struct Unreadable : Implements<ISessionDescription> {
        HRESULT GetText(BSTR*) override { return E_FAIL; }
    };
    const std::pair<ComPtr<ISessionDescription>, const char*> cases[] = {
        {nullptr, "cannot be NULL"},
        {MakeCom<Unreadable>(), "src->GetText(&r) failed: HRESULT = 0x80004005"},
        {DescriptionOf(""), "Assertion failed: strlen(buf) != 0"},
        {DescriptionOf("hello"), "(code = 220020)"},
        {DescriptionOf(Sdp(4000) + "m=audio 1 RTP/AVP 96"), "ISessionDescription validation failed: "},
    };
    for (const auto& test : cases) {
        const ExceptionPtr error = Attempt([&] { ParseSessionDescription(test.first.Get()); });
        EXPECT_THAT(error ? error->Message() : "", HasSubstr(test.second));
    }
}

}  // namespace
}  // namespace zelmo::test

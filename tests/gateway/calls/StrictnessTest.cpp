// Requests that RFC 3261 says how to answer, each sent as it stands; after each, a call still connects.
#include "tests/gateway/calls/CallFixture.h"

namespace zelmo::test {
namespace {

using namespace std::string_literals;

/// A request of the peer's, sent with the first occurrence of each text replaced, and what the gateway answers.
struct Probe {
    const char* what;
    std::string method;
    SipContent content;
    std::vector<std::pair<std::string, std::string>> changes;
    /// The start of the status line, and whole lines that the response holds.
    std::string status;
    std::vector<std::string> headers = {};
    /// Whether it is sent inside a call that the gateway has placed, and which goes on.
    bool inCall = false;
};

const std::string kUri = "sip:gateway@127.0.0.2:5060";
const std::string kUnknownScheme = "soap.beep://192.0.2.103:3002";
const SipContent kOffer{{}, Sdp(5000)};
const std::string kCallAllow =
    "Allow: INFO, INVITE, ACK, BYE, CANCEL, UPDATE, PRACK, OPTIONS, SUBSCRIBE, NOTIFY, REFER";

class Strictness : public CallFixture {
protected:
    void ExpectAnswer(const Probe& probe) {
        SCOPED_TRACE(probe.what);
        peer.NewCall();
        const auto call = probe.inCall ? Connect() : nullptr;
        std::string packet = peer.Compose(probe.method, probe.content).text;
        for (const auto& [text, replacement] : probe.changes) {
            const size_t at = packet.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            packet.replace(at, text.size(), replacement);
        }
        peer.Send(packet);
        const SipText response = peer.Expect(probe.status);
        for (const std::string& line : probe.headers)
            EXPECT_THAT(response.text, HasSubstr("\r\n" + line + "\r\n"));
        if (call) {
            peer.Request("BYE");
            peer.Expect("200");
            EXPECT_TRUE(call->WaitFor("Disconnected 200"));
            call->Leave();
        }
        ExpectACallToConnect();
    }

    void ExpectACallToConnect(const SipContent& invite = kOffer) {
        peer.NewCall();
        peer.Request("INVITE", invite);
        const auto call = host.NextIncoming();
        EXPECT_EQ(call->Next(), "offer 5000");
        call->SendAnswer(Sdp(4000));
        peer.Ack(peer.Expect("200"));
        EXPECT_TRUE(call->WaitFor("Confirmed"));
        peer.Request("BYE");
        peer.Expect("200");
        EXPECT_TRUE(call->WaitFor("Disconnected 200"));
        call->Leave();
    }
};

TEST_F(Strictness, EveryRequestThatCanBeAnsweredIsAnsweredAsTheRfcSays) {
    const Probe probes[] = {
        {"an unusual method token, and zero bytes escaped in a display name",
         "!interesting-Method0123456789_*+`.%indeed'~",
         {},
         {{"To: <", "To: \"BEL:\\\x07 NUL:\\\0 DEL:\\\x7F\" <"s}},
         "501"},
        {"a Request-URI of an unknown scheme", "INVITE", kOffer, {{kUri, kUnknownScheme}}, "416"},
        {"an OPTIONS with such a Request-URI", "OPTIONS", {}, {{kUri, kUnknownScheme}}, "416"},
        {"an OPTIONS that requires an unknown extension",
         "OPTIONS",
         {{"Require: nothingSupportedHere"}},
         {},
         "420",
         {"Unsupported: nothingSupportedHere"}},
        {"an unknown method with such a Request-URI", "FROBNICATE", {}, {{kUri, kUnknownScheme}}, "501"},
        {"another version of SIP", "INVITE", kOffer, {{" SIP/2.0\r\n", " SIP/7.0\r\n"}}, "505 Version Not Supported"},
        {"a Request-URI with headers",
         "INVITE",
         kOffer,
         {{kUri + " SIP", kUri + "?Route=%3Csip:example.com%3E SIP"}},
         "400 Request-URI with headers"},
        {"a Contact with two '@'",
         "INVITE",
         {{"Contact: <sip:a@b@127.0.0.3:5062>"}, Sdp(5000)},
         {},
         "400 Malformed Contact"},
        {"a Contact whose headers stand outside angle brackets",
         "INVITE",
         {{"Contact: sip:peer@127.0.0.3:5062?Route=%3Csip:example.com%3E"}, Sdp(5000)},
         {},
         "400 Malformed Contact"},
        {"two Call-IDs", "INVITE", {{"i: other@127.0.0.3"}, Sdp(5000)}, {}, "400 Duplicate Call-ID"},
        {"a CSeq of another method",
         "INVITE",
         kOffer,
         {{"INVITE sip:", "OPTIONS sip:"}},
         "400 CSeq method does not match"},
        {"a body shorter than its length",
         "INVITE",
         kOffer,
         {{"Content-Length: ", "Content-Length: 1"}},
         "400 Content-Length beyond the body"},
        {"a header line without a colon",
         "INVITE",
         kOffer,
         {{"\r\nContent-Length", "\r\nNo colon here\r\nContent-Length"}},
         "400 Malformed header line"},
        {"an unknown extension in Require",
         "INVITE",
         {{"Require: frobnicate, 100rel"}, Sdp(5000)},
         {},
         "420",
         {"Unsupported: frobnicate"}},
        {"a CANCEL that matches no INVITE", "CANCEL", {}, {}, "481"},
        {"an Accept without SDP",
         "INVITE",
         {{"Accept: text/nobodyKnowsThis, application/sdp;q=0"}, Sdp(5000)},
         {},
         "406"},
        {"a BYE that requires an unknown extension",
         "BYE",
         {{"Require: frobnicate"}},
         {},
         "420",
         {"Unsupported: frobnicate"},
         true},
        {"an UPDATE with a body of text",
         "UPDATE",
         {{"Content-Type: text/plain"}, "hello"},
         {},
         "415",
         {"Accept: application/sdp"},
         true},
        {"an INFO with a body of text",
         "INFO",
         {{"Content-Type: text/plain"}, "hello"},
         {},
         "415",
         {"Accept: application/dtmf-relay, application/dtmf"},
         true},
        {"a re-INVITE whose Accept has no SDP", "INVITE", {{"Accept: text/plain"}, Sdp(5002)}, {}, "406", {}, true},
        {"an OPTIONS inside a call, which learns what a re-INVITE would",
         "OPTIONS",
         {},
         {},
         "200",
         {kCallAllow, "Accept: application/sdp", "Supported: 100rel, timer"},
         true},
        {"a body without SDP",
         "INVITE",
         {{"Content-Type: text/plain"}, "hello"},
         {},
         "415",
         {"Accept: application/sdp"}},
        {"a Session-Expires beyond 32 bits",
         "INVITE",
         {{"Session-Expires: 4294967296", "Supported: timer"}, Sdp(5000)},
         {},
         "400 Malformed Session-Expires"},
        {"a MESSAGE inside a call", "MESSAGE", {{"Content-Type: text/plain"}, "hello"}, {}, "405", {kCallAllow}, true},
        {"a PUBLISH inside a call", "PUBLISH", {{"Event: presence"}}, {}, "405", {kCallAllow}, true},
        {"a REGISTER inside a call", "REGISTER", {}, {}, "405", {kCallAllow}, true},
        {"an unknown method inside a call", "FROBNICATE", {}, {}, "501", {}, true},
        {"a SUBSCRIBE of a package that is not served, inside a call",
         "SUBSCRIBE",
         {{"Event: presence"}},
         {},
         "489 Bad Event",
         {"Allow-Events: refer"},
         true},
        {"a SUBSCRIBE of a package that is not served",
         "SUBSCRIBE",
         {{"Event: dialog"}},
         {},
         "489",
         {"Allow-Events: refer"}},
        {"a SUBSCRIBE to a transfer that there is not", "SUBSCRIBE", {{"Event: refer;id=7"}}, {}, "481", {}, true},
        {"a NOTIFY of no subscription",
         "NOTIFY",
         {{"Event: refer;id=7", "Subscription-State: active"}, "SIP/2.0 100 Trying\r\n"},
         {},
         "481",
         {},
         true},
        {"a NOTIFY of no subscription, out of a call",
         "NOTIFY",
         {{"Event: refer", "Subscription-State: active"}},
         {},
         "481"},
    };
    for (const Probe& probe : probes)
        ExpectAnswer(probe);
}

/// RFC 3261 section 12.2.2: the checks of section 8.2 come first, and only then the order of CSeq.
TEST_F(Strictness, InACallARequestIsCheckedBeforeItsCSeq) {
    const auto call = Connect();
    peer.Request("INFO", {{"Content-Type: application/dtmf-relay"}, "Signal=1\r\n"});
    peer.Expect("200");
    const std::tuple<std::string, std::vector<std::string>, std::string, std::string> cases[] = {
        {"INFO", {"Require: frobnicate"}, "420", "Unsupported: frobnicate"},
        {"FROBNICATE", {}, "501", ""},
        {"MESSAGE", {}, "405", kCallAllow},
        {"INFO", {}, "500 Invalid CSeq", ""},
    };
    for (const auto& [method, headers, status, header] : cases) {
        SCOPED_TRACE(method + ' ' + status);
        std::string packet = peer.Compose(method, {headers}).text;
        const size_t sequence = packet.find("CSeq: ") + 6;
        peer.Send(packet.replace(sequence, packet.find(' ', sequence) - sequence, "1"));
        const SipText response = peer.Expect(status);
        EXPECT_THAT(response.text, HasSubstr(header.empty() ? "\r\n" : "\r\n" + header + "\r\n"));
    }
    EXPECT_EQ(call->Next(), "info Signal=1\r\n");
    peer.Request("BYE");
    peer.Expect("200");
    EXPECT_TRUE(call->WaitFor("Disconnected 200"));
}

TEST_F(Strictness, MediaTypesCompareWithoutRegardToCase) {
    const std::string part = "--b\r\nCONTENT-TYPE: Application/SDP\r\n\r\n" + Sdp(5000) + "--b--\r\n";
    for (const SipContent& invite : {SipContent{{"Content-Type: Application/SDP"}, Sdp(5000)},
                                     SipContent{{"Content-Type: Multipart/Mixed; Boundary=b"}, part}}) {
        SCOPED_TRACE(invite.headers.front());
        ExpectACallToConnect(invite);
    }
}

TEST_F(Strictness, AResponseWithAViaBeyondOursIsDropped) {
    const auto call = host.Place();
    const SipText invite = peer.Expect("INVITE");
    peer.Respond(invite, "200 OK", {{"Via: SIP/2.0/UDP 127.0.0.9:5062;branch=z9hG4bK-elsewhere"}, Sdp(5000)});
    peer.ExpectNothing();
    peer.Respond(invite, "200 OK", kOffer);
    peer.Expect("ACK");
    EXPECT_TRUE(call->WaitFor("Confirmed"));
}

}  // namespace
}  // namespace zelmo::test

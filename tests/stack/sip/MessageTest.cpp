#include <gmock/gmock.h>

#include "stack/sip/Message.h"

namespace zelmo::stack::sip {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

const std::string kInvite = "INVITE sip:bob@example.com SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP 10.0.0.1:5062;branch=z9hG4bK1\r\n"
                            "From: <sip:alice@example.com>;tag=a\r\n"
                            "To: <sip:bob@example.com>\r\n"
                            "Call-ID: c\r\n"
                            "CSeq: 7 INVITE\r\n"
                            "Content-Length: 4\r\n"
                            "\r\n"
                            "body";

std::string InviteWith(const std::string& part, const std::string& replacement) {
    return std::string(kInvite).replace(kInvite.find(part), part.size(), replacement);
}

TEST(SipMessage, ReadsCompactFoldedAndListedHeaders) {
    const auto message =
        Message::Parse("\r\nINVITE sip:bob@example.com;user=phone SIP/2.0\n"
                       "v: SIP/2.0/UDP a.example.com;branch=z9hG4bK1, SIP/2.0/UDP [::1]:5070;branch=z9hG4bK2\n"
                       "f: \"Doe; <John>, \\\"Jr\\\"\" <sip:%2B1*2#@example.com:5080;x=y>;TAG=a\n"
                       "t: sip:bob@example.com;tag=b\n"
                       "i: c\n"
                       "CSEQ :  7\tINVITE\n"
                       "m: \"a,b\" <sip:one@h;p=1,2?Subject=x>;expires=60 , <tel:+15550100>\n"
                       "X-Note: first,\n"
                       "   second\n"
                       "l: 3\n"
                       "\n"
                       "a\0bIGNORED"s);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->FindAll("Via").size(), 2);
    EXPECT_EQ(message->TopVia()->Branch(), "z9hG4bK1");
    EXPECT_EQ(message->From().uri.User(), "+1*2#");
    EXPECT_EQ(message->From().uri.ToString(), "sip:%2B1*2#@example.com:5080;x=y");
    EXPECT_EQ(message->From().Tag(), "a");
    EXPECT_EQ(message->To().ToString(), "<sip:bob@example.com>;tag=b");
    EXPECT_EQ(message->Contact()->uri.ToRequestUri(), "sip:one@h;p=1,2");
    EXPECT_EQ(NameAddress::Parse(message->FindAll("Contact").at(1))->uri.Scheme(), "tel");
    EXPECT_THAT(message->FindItems("x-note"), ElementsAre("first", "second"));
    EXPECT_EQ(message->Body(), "a\0b"s);
    EXPECT_EQ(message->Describe(), "Request msg INVITE/cseq=7");
    EXPECT_EQ(Message::Parse(message->Print())->Print(), message->Print());
}

TEST(SipMessage, RefusesMalformedPackets) {
    ASSERT_TRUE(Message::Parse(kInvite));
    std::string manyParameters;
    while (manyParameters.size() < 60000)
        manyParameters += ";p";
    const std::pair<std::string, std::string> changes[] = {
        {"Via:", "X:"},
        {"From:", "X:"},
        {"To:", "X:"},
        {"Call-ID:", "X:"},
        {"CSeq:", "X:"},
        {"Call-ID: c", "Call-ID: c\r\ni: d"},
        {"Call-ID: c", "Call-ID:"},
        {"To:", "To: <sip:eve@example.com>\r\nTo:"},
        {"Call-ID: c", "Call-ID: c\0d"s},
        {"Call-ID: c", "Call-ID: c\rInjected: 1"},
        {"Call-ID: c", "Call-ID: c\r\nno colon"},
        {"7 INVITE", "7 BYE"},
        {"7 INVITE", "99999999999 INVITE"},
        {"Length: 4", "Length: 5"},
        {"Length: 4", "Length: -1"},
        {"Length: 4", "Length: 4\r\nl: 2"},
        {":5062", ":65536"},
        {"<sip:alice@example.com>", "<sip:alice@example.com"},
        {";tag=a", manyParameters},
        {"sip:bob@example.com SIP/2.0", "bob SIP/2.0"},
        {"SIP/2.0\r", "HTTP/1.1\r"},
        {"INVITE sip:bob@example.com SIP/2.0", "SIP/2.0 99 Early"},
        {"INVITE sip:bob@example.com SIP/2.0", "SIP/2.0 700 Late"},
        {"\r\n\r\nbody", "\r\n"},
    };
    for (const auto& [part, replacement] : changes)
        EXPECT_FALSE(Message::Parse(InviteWith(part, replacement))) << part << " -> " << replacement.substr(0, 50);
}

TEST(SipMessage, PrintsTheAddressesOfRealPeersAsTheyCame) {
    for (const char* address :
         {R"("A <x>; y, \"z\"" <sip:*97#@host>;tag=1)", "<sip:a@host;>;tag=1",
          R"(<sip:a@host;ob>;+sip.instance="<urn:uuid:1>";methods="INVITE, ACK")", "<tel:+1-2;phone-context=x>;tag=1"})
        EXPECT_EQ(NameAddress::Parse(address).value().ToString(), address);
}

TEST(SipMessage, MovesAUriToAnotherHostAndKeepsTheRest) {
    for (const auto& [before, after] : {std::pair{"sip:a;b@host:1;lr?h=v", "sip:a;b@10.0.0.9:77;lr?h=v"},
                                        {"sip:[::1]", "sip:10.0.0.9:77"},
                                        {"tel:+123", "tel:+123"}}) {
        Uri uri = Uri::Parse(before).value();
        uri.SetHostAndPort("10.0.0.9", 77);
        EXPECT_EQ(uri.ToString(), after);
    }
}

}  // namespace
}  // namespace zelmo::stack::sip

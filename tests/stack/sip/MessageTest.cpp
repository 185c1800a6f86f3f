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
                       "m: \"a,b\" <sip:one,two@h;p=1?Subject=x>;expires=60 , <tel:+15550100>\n"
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
    EXPECT_EQ(message->Contact()->uri.ToRequestUri(), "sip:one,two@h;p=1");
    EXPECT_EQ(NameAddress::Parse(message->FindAll("Contact").at(1))->uri.Scheme(), "tel");
    EXPECT_THAT(message->FindItems("x-note"), ElementsAre("first", "second"));
    EXPECT_EQ(message->Body(), "a\0b"s);
    EXPECT_EQ(message->Describe(), "Request msg INVITE/cseq=7");
    EXPECT_EQ(Message::Parse(message->Print())->Print(), message->Print());
}

TEST(SipMessage, DropsWhatCannotBeAnswered) {
    ASSERT_TRUE(Message::Parse(kInvite));
    EXPECT_FALSE(Message::Parse(kInvite)->Fault());
    const std::pair<std::string, std::string> changes[] = {
        {"Via:", "X:"},
        {"From:", "X:"},
        {"To:", "X:"},
        {"Call-ID:", "X:"},
        {"CSeq:", "X:"},
        {"Call-ID: c", "Call-ID:"},
        {"Call-ID: c", "Call-ID: c\0d"s},
        {"Call-ID: c", "Call-ID: c\rInjected: 1"},
        {"7 INVITE", "99999999999 INVITE"},
        {":5062", ":65536"},
        {"INVITE sip:bob@example.com SIP/2.0", "SIP/2.0 99 Early"},
        {"INVITE sip:bob@example.com SIP/2.0", "SIP/2.0 700 Late"},
        {"INVITE sip:bob@example.com SIP/2.0", "SIP/2.0 200 OK\r\nContact: <sip:a@b@c>"},
        {"7 INVITE", "7 ACK\r\nContact: <sip:a@b@c>"},
    };
    for (const auto& [part, replacement] : changes) {
        std::string packet = InviteWith(part, replacement);
        if (part == "7 INVITE" && replacement.starts_with("7 ACK"))
            packet.replace(0, 6, "ACK");
        EXPECT_FALSE(Message::Parse(packet)) << part << " -> " << replacement.substr(0, 50);
    }
}

TEST(SipMessage, NamesTheFaultOfARequestThatCanBeAnswered) {
    std::string manyParameters;
    while (manyParameters.size() < 60000)
        manyParameters += ";p";
    const std::tuple<std::string, std::string, std::string> changes[] = {
        {"<sip:alice@example.com>", "<sip:alice@example.com", "400 Malformed From"},
        {"<sip:alice@example.com>", "<sip:alice@example.com@x>", "400 Malformed From"},
        {";tag=a", manyParameters, "400 Malformed From"},
        {"Call-ID: c", "Call-ID: c\r\ni: d", "400 Duplicate Call-ID"},
        {"To:", "To: <sip:eve@example.com>\r\nTo:", "400 Duplicate To"},
        {"Call-ID: c", "Call-ID: c\r\nno colon", "400 Malformed header line"},
        {"Call-ID: c", "Call-ID: c\r\nX: \"\0\"\r\n continued"s, "400 Malformed header line"},
        {"7 INVITE", "7 BYE", "400 CSeq method does not match"},
        {"Length: 4", "Length: 5", "400 Content-Length beyond the body"},
        {"Length: 4", "Length: -1", "400 Malformed Content-Length"},
        {"Length: 4", "Length: 4\r\nl: 2", "400 Duplicate Content-Length"},
        {"\r\n\r\nbody", "\r\n", "400 Message without end of headers"},
        {"sip:bob@example.com SIP/2.0", "bob SIP/2.0", "400 Malformed Request-URI"},
        {"sip:bob@example.com SIP/2.0", "sip:bob@example.com?Subject=x SIP/2.0", "400 Request-URI with headers"},
        {"INVITE sip:bob@example.com", "INVITE sip:bob@example.com ", "400 Malformed Request-Line"},
        {"SIP/2.0\r", "HTTP/1.1\r", "400 Malformed Request-Line"},
        {"SIP/2.0\r", "SIP/7.0\r", "505 Version Not Supported"},
        {"branch=z9hG4bK1", "branch=z9hG4bK1, SIP/2.0/UDP", "400 Malformed Via"},
        {"Call-ID: c", "Call-ID: c\r\nContact: <sip:a@b@c>", "400 Malformed Contact"},
        {"Call-ID: c", "Call-ID: c\r\nRecord-Route: sip:proxy;lr?x=y", "400 Malformed Record-Route"},
    };
    for (const auto& [part, replacement, status] : changes) {
        const auto message = Message::Parse(InviteWith(part, replacement));
        ASSERT_TRUE(message && message->Fault()) << part << " -> " << replacement;
        EXPECT_EQ(message->Fault()->ToString(), "SIP/2.0 " + status + "\r\n") << part << " -> " << replacement;
        EXPECT_EQ(message->Method(), "INVITE");
    }
}

TEST(SipMessage, PrintsTheAddressesOfRealPeersAsTheyCame) {
    for (const char* address :
         {R"("A <x>; y, \"z\"" <sip:*97#@host>;tag=1)", "<sip:a@host;>;tag=1",
          R"(<sip:a@host;ob>;+sip.instance="<urn:uuid:1>";methods="INVITE, ACK")", "<tel:+1-2;phone-context=x>;tag=1"})
        EXPECT_EQ(NameAddress::Parse(address).value().ToString(), address);
}

TEST(SipMessage, ReadsUrisByTheirGrammar) {
    const std::tuple<const char*, const char*, const char*> valid[] = {
        {"sip:10.0.0.1;x=a@b", "10.0.0.1;x=a", "b"},
        {"sip:user;par=u%40example.net@example.com", "user;par=u@example.net", "example.com"},
        {"sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*:&it+has=1,weird!*pas$wo~d_too.(doesn't-it)"
         "@example.com",
         "1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*", "example.com"},
        {"SIP:a@[2001:db8::1]:5070;lr", "a", "2001:db8::1"},
        {"sip:host.example.;maddr=10.0.0.1?Subject=x&Call-Info=%3Chttp://h%3E", "", "host.example."},
        {"soap.beep://192.0.2.103:3002", "", ""},
        {"tel:*97#;phone-context=+1", "", ""},
    };
    for (const auto& [text, user, host] : valid) {
        const auto uri = Uri::Parse(text);
        ASSERT_TRUE(uri) << text;
        EXPECT_EQ(uri->User(), user);
        EXPECT_EQ(uri->Host(), host);
    }
    for (const char* text : {"sip:a@b@c", "sip:host:", "sip:host:65536", "sip:a b@c", "sip:%zz@host", "sip:@host",
                             "sip:1.2.3", "sip:-a.example", "sip:[::g]", "sip:[::1]5060", "sip:host;=x", "sip:host;p=",
                             "sip:host;p=1,2", "sip:host?h", "sip:host?=v", "sip:", "1sip:host", "tel:", "sip:host>"})
        EXPECT_FALSE(Uri::Parse(text)) << text;
    for (const std::string& text : std::vector<std::string>{
             "<sip:a@b", "\"Bob <sip:a@b>", "Bob\" <sip:a@b>", "sip:a@b?x=y", "sip:a,b@c", "<sip:a@b> junk",
             "<sip:a@b>;tag=x@y", "<sip:a@b>;=1", "<sip:a@b >", "\"a\\\r\" <sip:a@b>", "\"a\0\" <sip:a@b>"s})
        EXPECT_FALSE(NameAddress::Parse(text)) << text;
    EXPECT_EQ(NameAddress::Parse("\"a\\\0\" <sip:a@b>"s)->displayName, "\"a\\\0\""s);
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

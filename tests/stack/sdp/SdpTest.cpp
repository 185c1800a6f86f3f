#include <gtest/gtest.h>

#include <random>

#include "stack/sdp/Parser.h"

namespace zelmo::stack::sdp {
namespace {

/// In these tests a bar stands for the line end.
std::string Text(std::string_view lines, std::string_view lineEnd = "\r\n") {
    std::string text;
    for (const char c : lines)
        text += c == '|' ? lineEnd : std::string_view(&c, 1);
    return text;
}

Status Parse(std::string_view text, Session& session) {
    return pjmedia_sdp_parse(text, "application", "sdp", "", session);
}

const std::string kHead = "v=0|o=- 1 2 IN IP4 10.0.0.1|s=call|";
const std::string kSession = kHead + "c=IN IP4 10.0.0.2|t=0 0|";
const std::string kPlain = kSession + "m=audio 4000 RTP/AVP 8|";
const std::string kRich =
    kHead + "i=about|u=http://example.org/|c=IN IP4 224.2.1.1/127/3|b=CT:128|t=10 20|r=7d 1h 0|t=30 40|"
            "a=tool:a b|m=audio 4000/2 RTP/AVP 18 96|c=IN IP4 10.0.0.3|b=AS:64|k=prompt|"
            "a=rtpmap:96 telephone-event/8000|a=sendonly|a=x:y:z|m=image 5000 udptl t38|m=video 0 RTP/AVP|";

TEST(Sdp, ReadsTheFieldsAndPrintsWhatWasWritten) {
    for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
        Session session;
        ASSERT_EQ(Parse(Text(kRich, lineEnd), session), Status::Success);
        EXPECT_EQ(Validate(session), Status::Success);
        EXPECT_EQ(Print(session), Text(kRich));

        EXPECT_EQ(session.origin, (Origin{"-", "1", "2", {"IN", "IP4", "10.0.0.1"}}));
        EXPECT_EQ(session.connection->address, "224.2.1.1");
        ASSERT_EQ(session.media.size(), 3);
        const Media& audio = session.media[0];
        EXPECT_EQ(audio.port, 4000);
        EXPECT_EQ(audio.formats, (std::vector<std::string>{"18", "96"}));
        EXPECT_EQ(audio.connection->address, "10.0.0.3");
        EXPECT_TRUE(audio.HasAttribute("sendonly"));
        EXPECT_FALSE(audio.HasAttribute("tool"));
        ASSERT_EQ(audio.RtpMaps().size(), 1);
        EXPECT_EQ(audio.RtpMaps()[0].payloadType, 96);
        EXPECT_EQ(audio.RtpMaps()[0].encodingName, "telephone-event");
    }
}

TEST(Sdp, ForgivesTheSloppinessOfRealPeers) {
    const std::pair<std::string, std::string> cases[] = {
        {"||" + kSession + "|m=audio  4000 RTP/AVP 8 | |", kPlain},
        {kSession + "m=audio 4000 RTP/AVP 8", kPlain},
        {kHead + "t=0 0|c=IN IP4 10.0.0.2 |m=audio 4000 RTP/AVP 8|", kPlain},
        {kPlain + "y=0100|a=sendonly |b=AS:64|a=flag:|", kPlain + "b=AS:64|a=sendonly|a=flag|y=0100|"},
        {"v=0|o=- 1 2 IN IP4 10.0.0.1|s=|", "v=0|o=- 1 2 IN IP4 10.0.0.1|s= |"},
    };
    for (const auto& [written, printed] : cases) {
        Session session;
        ASSERT_EQ(Parse(Text(written), session), Status::Success) << written;
        EXPECT_EQ(Print(session), Text(printed));
    }
}

TEST(Sdp, RefusesWhatIsBrokenAndSaysWhy) {
    const std::pair<std::string, Status> cases[] = {
        {"", Status::InvalidSdp},
        {"hello", Status::InvalidSdp},
        {"v=1" + kPlain.substr(3), Status::InvalidSdp},
        {"v=0|s=no origin|", Status::InvalidSdp},
        {"v=0|o=- 1|s=a b c d|", Status::InvalidSdp},
        {kPlain + std::string("a=x\0y|", 6), Status::InvalidSdp},
        {kSession + "m=audio|a=x y z|", Status::InvalidSdp},
        {kSession + "m=audio 65536 RTP/AVP 8|", Status::InvalidSdp},
        {kSession + "m=audio -1 RTP/AVP 8|", Status::InvalidSdp},
        {kPlain + Text(std::string(10000, '|'), "a=x|"), Status::InvalidSdp},
        {"v=0|o=- 1 2 ATM NSAP x|s=x|", Status::SdpInvalidOrigin},
        {kPlain + "c=IN IP5 10.0.0.1|", Status::SdpInvalidConnection},
        {kHead + "t=0 0|m=audio 4000 RTP/AVP 8|", Status::SdpMissingConnection},
        {kSession + "m=audio 4000 RTP/AVP|", Status::SdpNoFormat},
        {kSession + "m=audio 4000 RTP/AVP 128|", Status::SdpInvalidPayloadType},
        {kSession + "m=audio 4000 RTP/AVP 8 101|a=rtpmap:100 x/8000|", Status::SdpMissingRtpMap},
    };
    for (const auto& [text, expected] : cases) {
        Session session;
        const Status status = Parse(Text(text), session);
        EXPECT_EQ(status == Status::Success ? Validate(session) : status, expected) << text.substr(0, 200);
    }
}

TEST(Sdp, SelectsTheSdpPartOfABody) {
    const std::string textPart = "--abc|Content-Type: text/plain||v=0 but no SDP|";
    const std::string sdpPart = "--abc|Content-Disposition: session|Content-Type: application/sdp||" + kPlain;
    const struct {
        std::string body, type, subtype, parameters;
        Status expected;
    } cases[] = {
        {textPart + sdpPart + "--abc--|", "multipart", "mixed", "charset=x;boundary=abc", Status::Success},
        {sdpPart + "|" + textPart + "--abc--", "multipart", "mixed", ";boundary=abc;x=y", Status::Success},
        {sdpPart + "--abc--", "multipart", "mixed", ";boundary=\"abc\"", Status::Success},
        {sdpPart + "--abc--", "multipart", "mixed", ";boundary=\"\"", Status::Unknown},
        {textPart + "--abc--|", "multipart", "mixed", "boundary=abc", Status::InvalidSdp},
        {sdpPart, "multipart", "mixed", "boundary=abc", Status::InvalidSdp},
        {sdpPart + "--abc--", "multipart", "mixed", "charset=x", Status::Unknown},
        {sdpPart + "--abc--", "multipart", "mixed", "boundary=;x", Status::Unknown},
        {sdpPart + "--abc--", "multipart", "related", "boundary=abc", Status::Unknown},
        {"--abc|content-type: Application/SDP ;x=y||" + kPlain + "--abc--", "Multipart", "MIXED", "Boundary=abc",
         Status::Success},
        {sdpPart + "--abc--", "multipart", "mixed", "boundary=ABC", Status::InvalidSdp},
        {kPlain, "Application", "SDP", "", Status::Success},
    };
    for (const auto& [body, type, subtype, parameters, expected] : cases) {
        Session session;
        ASSERT_EQ(pjmedia_sdp_parse(Text(body), type, subtype, parameters, session), expected) << body << parameters;
        EXPECT_TRUE(expected != Status::Success || Print(session) == Text(kPlain)) << Print(session);
    }
}

TEST(Sdp, DamagedTextIsRefusedOrPrintsAsItParses) {
    std::mt19937 random(1);
    const std::string_view noise = "\r\n /:=amcv0";
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = Text(kRich);
        for (int change = 0; change < 3; ++change)
            text.replace(random() % text.size(), random() % 8, random() % 3, noise[random() % noise.size()]);
        Session session, reparsed;
        if (Parse(text, session) != Status::Success)
            continue;
        ++accepted;
        ASSERT_EQ(Parse(Print(session), reparsed), Status::Success) << text;
        ASSERT_EQ(Print(reparsed), Print(session)) << text;
    }
    EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace zelmo::stack::sdp

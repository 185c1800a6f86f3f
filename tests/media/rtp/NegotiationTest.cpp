#include "tests/media/rtp/RtpFixture.h"

namespace zelmo::test {
namespace {

using testing::HasSubstr;
using NegotiationTest = RtpPeerFixture;

/// The "m=" lines of an SDP, joined by '|'.
std::string MediaLines(const std::string& sdp) {
    std::string lines;
    for (size_t at = sdp.find("\r\nm="); at != std::string::npos; at = sdp.find("\r\nm=", at + 2)) {
        const size_t start = at + 2;
        lines += (lines.empty() ? "" : "|") + sdp.substr(start, sdp.find('\r', start) - start);
    }
    return lines;
}

long Read(const ComPtr<ILocalRTPTerm>& term, HRESULT (ILocalRTPTerm::*getter)(long*)) {
    long value = -1;
    (term.Get()->*getter)(&value);
    return value;
}

TEST_F(NegotiationTest, AnOfferListsThePayloadTypesAsTheHostPrefers) {
    const std::tuple<long, long, const char*> cases[] = {
        {-1, -1, "0 8 4 18 101"}, {-1, 18, "18 0 8 4 101"}, {-1, 8, "8 0 4 18 101"}, {4, 18, "4 101"}};
    for (const auto& [only, first, formats] : cases)
        EXPECT_THAT(Describe(Offer(only, first)), HasSubstr(std::string("m=audio 16000 RTP/AVP ") + formats + "\r\n"));
    EXPECT_EQ(Describe(Offer(-1, 9)), "");
    EXPECT_EQ(Logged("invalid payload type = 9 in GetPayloadInfo"), 1U);

    termSettings->Set(Setting::TelephoneEventPayloadType, 99);
    const auto term = Offer(0, -1, "two\r\nlines");
    term->put_direction(MediaDirection::Send);
    EXPECT_THAT(Describe(term), AllOf(HasSubstr("s=two  lines\r\nc=IN IP4 127.0.0.2\r\n"), HasSubstr("a=rtcp:16001 "),
                                      HasSubstr("a=sendonly"), HasSubstr("a=rtpmap:99 telephone-event/8000")));
    EXPECT_EQ(Read(term, &ILocalRTPTerm::get_direction), MediaDirection::None);
    EXPECT_EQ(Read(term, &ILocalRTPTerm::get_PayloadType), -1);
    ComPtr<ISessionDescription> modified;
    EXPECT_EQ(term->ModifyMediaSessionDescription(8, modified.Put()), E_FAIL);
    EXPECT_EQ(term->SendRFC2833Digit(Bstr("1")), E_FAIL);
    EXPECT_EQ(Logged("Assertion failed: mediaSessionInfo.session != 0"), 2U);
}

TEST_F(NegotiationTest, AnAnswerFollowsTheRemoteOrderAndMirrorsItsDirection) {
    struct Case {
        std::string sdp;
        long mask, only, payloadType, direction;
        const char* attribute;
    };
    const Case cases[] = {
        {AudioSdp("96 3 18 0"), 3, -1, 18, 3, "a=sendrecv"},
        {AudioSdp("0 8"), 3, 8, 8, 3, "a=sendrecv"},
        {AudioSdp("4"), 1, -1, 4, 1, "a=sendonly"},
        {AudioSdp("0", "|a=sendonly"), 3, -1, 0, 2, "a=recvonly"},
        {AudioSdp("0", "|a=sendonly"), 1, -1, 0, 0, "a=inactive"},
        {AudioSdp("0", "|a=recvonly"), 3, -1, 0, 1, "a=sendonly"},
        {AudioSdp("0", "|a=inactive"), 3, -1, 0, 0, "a=inactive"},
        {RemoteSdp("m=AUDIO 0 rtp/avp 8"), 3, -1, 8, 0, "a=inactive"},
    };
    for (const Case& offer : cases) {
        SCOPED_TRACE(offer.sdp);
        ComPtr<ILocalRTPTerm> term;
        ASSERT_EQ(TryAnswer(offer.sdp, term, offer.mask, offer.only), S_OK);
        EXPECT_EQ(Read(term, &ILocalRTPTerm::get_PayloadType), offer.payloadType);
        EXPECT_EQ(Read(term, &ILocalRTPTerm::get_direction), offer.direction);
        EXPECT_THAT(Describe(term), AllOf(HasSubstr("RTP/AVP " + std::to_string(offer.payloadType) + " 101\r\n"),
                                          HasSubstr(offer.attribute)));
        Finish(term);
    }
    EXPECT_THAT(host.log->Errors(), testing::IsEmpty());
}

/// RFC 3264 section 6: the first stream that can carry the audio does, and every other gets its line with port 0.
TEST_F(NegotiationTest, AnOfferOfSeveralStreamsIsAnsweredLineForLine) {
    const std::tuple<std::string, std::string, long> cases[] = {
        {"m=audio 4002 RTP/SAVP 0|a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:x|m=audio 4000 RTP/AVP 8",
         "m=audio 0 RTP/SAVP 0|m=audio 16000 RTP/AVP 8 101", MediaDirection::SendReceive},
        {"m=audio 4000 RTP/AVP 8|m=video 4002 RTP/AVP 96 97|a=rtpmap:96 H264/90000|a=rtpmap:97 VP8/90000",
         "m=audio 16000 RTP/AVP 8 101|m=video 0 RTP/AVP 96", MediaDirection::SendReceive},
        {"m=image 4002 udptl t38|m=audio 4000 RTP/AVP 3|m=audio 4004 RTP/AVP 18",
         "m=image 0 udptl t38|m=audio 0 RTP/AVP 3|m=audio 16000 RTP/AVP 18 101", MediaDirection::SendReceive},
        {"m=audio 0 RTP/AVP 8|m=audio 4000 RTP/AVP 0", "m=audio 0 RTP/AVP 8|m=audio 16000 RTP/AVP 0 101",
         MediaDirection::SendReceive},
        // A stream that is offered disabled is answered disabled, and carries the audio only when no other can.
        {"m=audio 0 RTP/AVP 8", "m=audio 0 RTP/AVP 8 101", MediaDirection::None},
        {"m=video 4002 RTP/AVP 31|m=audio 0 RTP/AVP 8", "m=video 0 RTP/AVP 31|m=audio 0 RTP/AVP 8 101",
         MediaDirection::None},
    };
    for (const auto& [offer, answer, direction] : cases) {
        SCOPED_TRACE(offer);
        ComPtr<ILocalRTPTerm> term;
        ASSERT_EQ(TryAnswer(RemoteSdp(offer), term), S_OK);
        EXPECT_EQ(MediaLines(Describe(term)), answer);
        EXPECT_EQ(Read(term, &ILocalRTPTerm::get_direction), direction);
        Finish(term);
    }

    // A re-offer is answered the same way, and so is the term's own next offer.
    auto term = Answer();
    ASSERT_EQ(Apply(term, RemoteSdp("m=video 4002 RTP/AVP 31|m=audio 4000 RTP/AVP 8")), S_OK);
    EXPECT_EQ(MediaLines(Describe(term)), "m=video 0 RTP/AVP 31|m=audio 16000 RTP/AVP 8 101");
    ComPtr<ISessionDescription> modified;
    ASSERT_EQ(term->ModifyMediaSessionDescription(18, modified.Put()), S_OK);
    EXPECT_EQ(MediaLines(TextOf(modified.Get())), "m=video 0 RTP/AVP 31|m=audio 16000 RTP/AVP 18 101");
    ASSERT_EQ(Apply(term, RemoteSdp("m=video 0 RTP/AVP 31|m=audio 0 RTP/AVP 8")), S_OK);
    EXPECT_EQ(MediaLines(Describe(term)), "m=video 0 RTP/AVP 31|m=audio 0 RTP/AVP 8 101");
    Finish(term);
    EXPECT_THAT(host.log->Errors(), testing::IsEmpty());
}

/// RFC 3264 section 8.2: a stream that port 0 removes sends neither RTP nor RTCP, which would go to port 1.
TEST_F(NegotiationTest, AStreamThatTheRemotePartyDisablesFallsSilent) {
    UdpPeer portOne("127.0.0.3", 1);
    UdpPeer rtcp("127.0.0.3", 4001);
    auto term = Answer();
    host.Tick(600);
    EXPECT_THAT(rtcp.Drain(), testing::Not(testing::IsEmpty()));
    // The stream that ends says goodbye (RFC 3550 section 6.6), and then nothing more comes.
    ASSERT_EQ(Apply(term, RemoteSdp("m=audio 0 RTP/AVP 8")), S_OK);
    peer.Drain();
    EXPECT_EQ(rtcp.Drain().size(), 1U);
    host.Tick(1000);
    Finish(term);
    EXPECT_EQ(peer.Drain().size() + rtcp.Drain().size() + portOne.Drain().size(), 0U);
}

TEST_F(NegotiationTest, BadSdpMakesNoTermAndLeavesARunningSessionAlone) {
    const std::pair<std::string, const char*> cases[] = {
        {RemoteSdp("m=audio 4000 RTP/AVP 3 97|a=rtpmap:97 iLBC/8000"), "cannot negotiate codec"},
        {"v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=x\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\n",
         "Assertion failed: remoteSDP->media_count == 1"},
        // With no stream that can carry the audio, the first one's fault.
        {RemoteSdp("m=audio 4000 RTP/SAVP 8|m=video 4002 RTP/AVP 31"), R"(desc.transport, &pj_str("RTP/AVP")) == 0)"},
        {"v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=x\r\nt=0 0\r\nm=audio 0 RTP/AVP 8\r\n",
         "Assertion failed: remoteConnectionInfo"},
        {RemoteSdp("m=video 4000 RTP/AVP 8"), R"(desc.media, &pj_str("audio")) == 0)"},
        {RemoteSdp("m=audio 4000 RTP/SAVP 8"), R"(desc.transport, &pj_str("RTP/AVP")) == 0)"},
        {RemoteSdp("m=audio 4000 RTP/AVP 8|c=IN IP6 ::1"), R"(addr_type, &pj_str("IP4")) == 0)"},
        {RemoteSdp("m=audio 4000 RTP/AVP t38 8"), "Assertion failed: pj_isdigit("},
        {RemoteSdp("m=audio 4000 RTP/AVP 0", "IN IP4 nowhere.invalid"), "(code = 70018)"},
        {RemoteSdp("m=audio 4000 RTP/AVP 97"), "ISessionDescription validation failed"},
        {"", "Assertion failed: strlen(buf) != 0"},
        {"junk\n", "(code = 2200"},
    };
    auto running = Answer();
    host.Tick(2);
    const Rtp before = Rtp::From(peer.Receive().value());

    for (const auto& [sdp, text] : cases) {
        SCOPED_TRACE(sdp);
        host.log->Clear();
        ComPtr<ILocalRTPTerm> term;
        EXPECT_EQ(TryAnswer(sdp, term), E_FAIL);
        EXPECT_FALSE(term);
        EXPECT_EQ(Apply(running, sdp), E_FAIL);
        EXPECT_THAT(
            host.log->Errors(),
            testing::ElementsAre(
                AllOf(HasSubstr(
                          "cannot create local RTP term in MediaGateway::CreateLocalRTPTermOnRemoteSDPOfferInternal"),
                      HasSubstr(text)),
                AllOf(HasSubstr("exception in RTPTerm::SetRemoteSDPInternal"), HasSubstr(text))));
    }

    EXPECT_EQ(Apply(running, AudioSdp()), S_OK) << "the same SDP changes nothing either";
    host.Tick(2);
    const Rtp after = Rtp::From(peer.Receive().value());
    EXPECT_EQ(after.ssrc, before.ssrc);
    EXPECT_EQ(after.sequence, before.sequence + 1);
    Finish(running);
    host.Stop();
    EXPECT_EQ(Logged("no unfreed resources"), 1U);
}

TEST_F(NegotiationTest, ANullTextIsRefusedByItsName) {
    ComPtr<ILocalRTPTerm> term;
    EXPECT_EQ(host->BeginCreateLocalRTPTermOnLocalSDPOffer(Bstr("call"), termSettings.Get(), nullptr, nullptr,
                                                           PayloadType::None, PayloadType::None, term.Put()),
              E_FAIL);
    EXPECT_EQ(Logged("'remoteAddress' cannot be NULL"), 1U);
    term = Answer();
    EXPECT_EQ(term->SendRFC2833Digit(nullptr), E_FAIL);
    EXPECT_EQ(Logged("'digits' cannot be NULL"), 1U);
    Finish(term);
}

TEST_F(NegotiationTest, EveryDescriptionAnnouncesThePublicAddress) {
    host.settings->Set(Setting::PublicAddress, "203.0.113.7");
    auto term = Offer();
    const auto announcesIt = AllOf(HasSubstr(" IN IP4 203.0.113.7\r\ns="), HasSubstr("c=IN IP4 203.0.113.7\r\n"),
                                   HasSubstr("a=rtcp:16001 IN IP4 203.0.113.7\r\n"));
    EXPECT_THAT(Describe(term), announcesIt);
    ASSERT_EQ(Apply(term, AudioSdp("8")), S_OK);
    EXPECT_THAT(Describe(term), announcesIt);

    ComPtr<ISessionDescription> modified;
    ASSERT_EQ(term->ModifyMediaSessionDescription(18, modified.Put()), S_OK);
    EXPECT_THAT(TextOf(modified.Get()), AllOf(announcesIt, HasSubstr("RTP/AVP 18 101\r\n")));
    EXPECT_EQ(Read(term, &ILocalRTPTerm::get_PayloadType), 8);
    EXPECT_EQ(Logged("created RTP media session (127.0.0.2:16000<->127.0.0.3:4000 PCMA)"), 1U);
    Finish(term);
}

/// RFC 3264 section 8: offers and answers alike keep the first o= line, and count the descriptions that differ.
TEST_F(NegotiationTest, EveryDescriptionKeepsTheFirstOriginAndCountsItsChanges) {
    auto term = Offer();
    const auto originOf = [](const std::string& sdp) { return sdp.substr(0, sdp.find("\r\ns=")); };
    const std::string first = originOf(Describe(term));
    const std::string id = first.substr(0, first.rfind(' ', first.find(" IN ") - 1));
    const long version = std::stol(first.substr(id.size()));
    const auto modified = [&](long payloadType) {
        ComPtr<ISessionDescription> description;
        term->ModifyMediaSessionDescription(payloadType, description.Put());
        return TextOf(description.Get());
    };
    ASSERT_EQ(Apply(term, AudioSdp("8")), S_OK);
    const std::pair<std::function<std::string()>, long> steps[] = {
        {[&] { return Describe(term); }, 1},  // the answer's payload type alone
        {[&] { return Describe(term); }, 1}, {[&] { return modified(18); }, 2},
        {[&] { return modified(18); }, 2},   {[&] { return Describe(term); }, 3},
    };
    for (const auto& [describe, change] : steps)
        EXPECT_EQ(originOf(describe()), id + ' ' + std::to_string(version + change) + " IN IP4 127.0.0.2");
    Finish(term);
}

TEST_F(NegotiationTest, ATermFailsCleanlyAfterItsOwnDestroyOrTheGateways) {
    auto destroyed = Answer();
    const auto media = destroyed.As<ILocalMediaTerm>();
    EXPECT_EQ(media->Destroy(), S_OK);
    EXPECT_EQ(ReferenceCount(*termSettings), 1U);
    EXPECT_EQ(media->Destroy(), E_FAIL);
    EXPECT_EQ(Logged("destroying RTP term (127.0.0.2:16000<->127.0.0.3:4000)"), 2U);
    EXPECT_EQ(Apply(destroyed, AudioSdp("0")), E_FAIL);

    auto survivor = Answer();
    host.Tick(2);
    host.Stop();
    host.StartByHand();
    EXPECT_THAT(Describe(Offer()), HasSubstr("m=audio 16000 ")) << "the second Create gets the same ports";
    EXPECT_EQ(Apply(survivor, AudioSdp("0")), E_FAIL);
    EXPECT_EQ(survivor->SendRFC2833Digit(Bstr("1")), E_FAIL);
    EXPECT_EQ(survivor->put_direction(MediaDirection::Send), E_FAIL);
    EXPECT_EQ(Describe(survivor), "");
    host.log->Clear();
    survivor.Reset();
    EXPECT_THAT(host.log->Errors(), testing::IsEmpty());
}

}  // namespace
}  // namespace zelmo::test

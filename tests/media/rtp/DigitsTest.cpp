#include <regex>

#include "tests/media/rtp/RtpFixture.h"

namespace zelmo::test {
namespace {

using DigitsTest = RtpPeerFixture;

bool CanSendDigits(const ComPtr<ILocalRTPTerm>& term) {
    VARIANT_BOOL can = 1;
    term->get_CanSendDTMFWithRFC2833(&can);
    return can == VARIANT_TRUE;
}

TEST_F(DigitsTest, DigitsTravelFromTermToTermWithEveryPayloadType) {
    for (const int payloadType : {0, 4, 8, 18}) {
        auto caller = Offer(payloadType);
        auto callee = Answer(Describe(caller));
        ASSERT_EQ(Apply(caller, Describe(callee)), S_OK);
        ASSERT_TRUE(CanSendDigits(caller));
        host.Tick(3);
        Settle();
        const size_t before = events->Seen().size();
        ASSERT_EQ(caller->SendRFC2833Digit(Bstr("11*#a")), S_OK);
        for (int tick = 0; tick < 120; ++tick) {
            host.Tick();
            Settle();
        }
        EXPECT_EQ(events->Seen().substr(before), "11*#A");
        Finish(caller, callee);
    }
}

// Wide-band phones offer telephone events for each of their clock rates; ours are those of 8000 Hz audio.
TEST_F(DigitsTest, DigitsGoOutWithTheTelephoneEventsOf8000Hz) {
    auto term = Answer(RemoteSdp("m=audio 4000 RTP/AVP 8 100 97 98|a=rtpmap:100 telephone-event/48000|"
                                 "a=rtpmap:97 telephone-event/16000|a=rtpmap:98 telephone-event/8000"));
    ASSERT_EQ(term->SendRFC2833Digit(Bstr("1")), S_OK);
    host.Tick(2);
    EXPECT_EQ(Rtp::From(peer.Receive().value()).payloadType, 98);

    ASSERT_EQ(Apply(term, RemoteSdp("m=audio 4000 RTP/AVP 8 100|a=rtpmap:100 telephone-event/48000")), S_OK);
    EXPECT_FALSE(CanSendDigits(term));
    Finish(term);
}

TEST_F(DigitsTest, EachDigitArrivesOnceThroughADirectionChangeAndARebuildOfTheSession) {
    auto caller = Offer();
    auto callee = Answer(Describe(caller));
    ASSERT_EQ(Apply(caller, Describe(callee)), S_OK);
    const auto talk = [&](int ticks) {
        for (int tick = 0; tick < ticks; ++tick) {
            host.Tick();
            Settle();
        }
    };
    ASSERT_EQ(caller->SendRFC2833Digit(Bstr("567")), S_OK);
    talk(6);
    ASSERT_EQ(caller->put_direction(MediaDirection::SendReceive), S_OK);
    talk(30);
    ComPtr<ISessionDescription> otherLaw;
    ASSERT_EQ(callee->ModifyMediaSessionDescription(PayloadType::Pcma, otherLaw.Put()), S_OK);
    ASSERT_EQ(caller->SetRemoteSDP(otherLaw.Get(), MediaDirection::SendReceive, 0, 0), S_OK);
    talk(60);
    EXPECT_EQ(std::regex_replace(events->Seen(), std::regex(R"(\[[^\]]*\])"), ""), "567");
    Finish(caller, callee);
}

TEST_F(DigitsTest, RefusedDigitsFailAndAreNotLoggedAsSent) {
    auto term = Answer();
    for (const char* digits : {"1x", "1234567890"})
        EXPECT_EQ(term->SendRFC2833Digit(Bstr(digits)), E_FAIL) << digits;
    for (const HRESULT expected : {S_OK, S_OK, S_OK, E_FAIL})
        EXPECT_EQ(term->SendRFC2833Digit(Bstr("123456789")), expected);
    host.Tick(2);
    EXPECT_EQ(Rtp::From(peer.Receive().value()).payloadType, 96);

    ASSERT_EQ(Apply(term, RemoteSdp("m=audio 4000 RTP/AVP 8")), S_OK);
    EXPECT_FALSE(CanSendDigits(term));
    EXPECT_EQ(term->SendRFC2833Digit(Bstr("1")), E_FAIL);
    EXPECT_EQ(Logged("sent to RTP term"), 3U);
    Finish(term);
}

TEST_F(DigitsTest, OnlyTheRemotePartyCanKeyDigits) {
    auto term = Answer();
    const UdpPeer behindNat("127.0.0.5", 7000);
    Deliver(stranger, Rtp::Event(1, 1000, 9));
    Deliver(peer, Rtp::Event(2, 2000, 1));
    Deliver(behindNat, Rtp::Audio(3, 0));
    Deliver(stranger, Rtp::Audio(4, 0, 2222));
    Deliver(stranger, Rtp::Event(5, 3000, 9));
    Deliver(behindNat, Rtp::Event(6, 4000, 2));
    EXPECT_EQ(events->Seen(), "1[127.0.0.5:7000]2");
    Finish(term);
}

TEST_F(DigitsTest, PacketsThatArriveWhileTheSessionIsBeingMadeAreNotMissed) {
    host.Stop();
    host.log->onLog = [&](const LogRecord& record) {
        // The first moment at which the receiver threads run again after the session has taken its transport.
        if (record.text.starts_with("<< UnlockResources() RTPTerm::CreateMediaSessionInternal2")) {
            peer.Send(Rtp::Audio(0, 0), kFirstPort);
            peer.Send(Rtp::Event(1, 160, 7), kFirstPort);
            EXPECT_TRUE(WaitUntil([&] { return events->Seen().ends_with('7'); }));
        }
    };
    host.StartByHand();
    auto term = Answer();
    EXPECT_EQ(events->Seen(), "[127.0.0.3:4000]7");
    Finish(term);
    host.Stop();
}

TEST_F(DigitsTest, TheHandlerMayDialFaultAndReleaseButNotChangeTheSession) {
    auto term = Answer();
    events->onDigit = [&, calls = 0]() mutable {
        if (++calls == 1)
            throw std::runtime_error("a fault of the host");
        EXPECT_EQ(term->SendRFC2833Digit(Bstr("5")), S_OK);
        EXPECT_NE(Describe(term), "");
        EXPECT_EQ(term->put_direction(MediaDirection::None), E_FAIL);
        EXPECT_EQ(Apply(term, AudioSdp("0")), E_FAIL);
        term.Reset();
    };
    host->LockMedia(Bstr("test"));
    peer.Send(Rtp::Event(1, 1000, 1), kFirstPort);
    peer.Send(Rtp::Event(2, 2000, 2), kFirstPort);
    host->UnlockMedia(Bstr("test"));

    ASSERT_TRUE(host.HandleEventsUntil([&] { return Logged("destroyed RTP term") == 1; }));
    EXPECT_EQ(events->Seen(), "2");
    EXPECT_EQ(Logged("unknown exception in RTPTerm::OnReceivedDigit"), 1U);
}

}  // namespace
}  // namespace zelmo::test

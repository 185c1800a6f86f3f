#include <map>
#include <set>

#include "media/rtp/RTPTerm.h"
#include "tests/media/rtp/RtpFixture.h"
#include "tests/support/Allocations.h"

namespace zelmo::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using AudioTest = RtpPeerFixture;

TEST_F(AudioTest, AnOfferingAndAnAnsweringTermCarryEveryPayloadTypeBothWays) {
    host.settings->Set(Setting::SendSilenceWhenIdle, 0);
    const Pcm speech = SpeechLasting(1.8);
    for (const int payloadType : {0, 4, 8, 18}) {
        SCOPED_TRACE(payloadType);
        auto caller = Offer(PayloadType::None, payloadType);
        auto callee = Answer(Describe(caller));
        ASSERT_EQ(Apply(caller, Describe(callee)), S_OK);

        const Bytes question = Encode(payloadType, PcmView(speech).first(7200));
        const Bytes reply = Encode(payloadType, PcmView(speech).last(7200));
        auto alice = ProbeTerm::Make("alice", payloadType, question);
        auto bob = ProbeTerm::Make("bob", payloadType, reply);
        Connect(alice, caller);
        Connect(caller, alice);
        Connect(bob, callee);
        Connect(callee, bob);
        for (int tick = 0; tick < 100; ++tick) {
            host.Tick();
            Settle();
        }
        EXPECT_EQ(bob->Sent(), question);
        EXPECT_EQ(alice->Sent(), reply);
        Finish(caller, callee, alice, bob);
    }
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(AudioTest, AHeadsetTermSendsWithoutSdpAndPacksFramesByPayloadType) {
    const std::tuple<int, size_t, uint32_t> cases[] = {{0, 160, 160}, {8, 160, 160}, {18, 10, 80}, {4, 24, 240}};
    for (const auto& [payloadType, size, step] : cases) {
        SCOPED_TRACE(payloadType);
        ComPtr<ILocalRTPTerm> term;
        ASSERT_EQ(host->CreateLocalRTPTermForHeadset(Bstr("headset"), termSettings.Get(), Bstr("127.0.0.3"), 4000,
                                                     payloadType, nullptr, nullptr, term.Put()),
                  S_OK);
        host.Tick(9);
        const std::vector<Bytes> packets = peer.Drain();
        ASSERT_EQ(packets.size(), 9 * 80 / step);
        const Rtp second = Rtp::From(packets[1]);
        EXPECT_EQ(second.payloadType, payloadType);
        EXPECT_EQ(second.payload.size(), size);
        EXPECT_EQ(second.timestamp - Rtp::From(packets[0]).timestamp, step);
        Finish(term);
    }
}

TEST_F(AudioTest, ADirectionChangeStopsAndResumesEachWay) {
    ComPtr<ILocalRTPTerm> term = Answer(AudioSdp("8", "|a=inactive"));
    auto probe = ProbeTerm::Make("probe", 8);
    Connect(term, probe);
    uint8_t packet = 0;
    for (const long direction : {3, 1, 2, 0, 3}) {
        SCOPED_TRACE(direction);
        ASSERT_EQ(term->put_direction(direction), S_OK);
        ++packet;
        Deliver(peer, Rtp::Audio(packet * 7000, packet));
        EXPECT_EQ(Heard(*probe), direction & MediaDirection::Receive ? Bytes(2, packet) : Bytes());
        EXPECT_EQ(peer.Drain().size(), direction & MediaDirection::Send ? 6U : 0U);
    }
    EXPECT_EQ(Logged("RTP term direction = sendonly (updated)"), 1U);
    Finish(term, probe);
}

// RFC 3550 section 5.1: through a hold and its resume the term stays one source, whose sequence goes up by one a packet
// and whose timestamp follows the sampling clock, across the pause too. The first packet after a pause begins a
// talkspurt (RFC 3551 section 4.1).
TEST_F(AudioTest, AHoldAndItsResumeFromTheHostLeaveOneUnbrokenStream) {
    for (const auto& [payloadType, ticksPerPacket] : {std::pair{8, 2}, {18, 1}, {4, 3}}) {
        SCOPED_TRACE(payloadType);
        const std::string formats = std::to_string(payloadType);
        auto term = Answer(AudioSdp(formats));
        struct Sent {
            Rtp packet;
            int tick;
        };
        std::vector<Sent> sent;
        int tick = 0;
        const auto talk = [&](int ticks) {
            for (const int end = tick + ticks; tick < end;) {
                host.Tick();
                ++tick;
                for (const Bytes& packet : peer.Drain())
                    sent.push_back({Rtp::From(packet), tick});
            }
        };
        // As a host holds and resumes: its own direction first, for the offer that it sends, then the answer.
        const auto change = [&](long direction, const char* answered, int ticks) {
            ASSERT_EQ(term->put_direction(direction), S_OK);
            ASSERT_EQ(Apply(term, AudioSdp(formats, answered)), S_OK);
            talk(ticks);
        };
        host.log->Clear();
        talk(7);
        change(MediaDirection::None, "|a=inactive", 301);
        change(MediaDirection::SendReceive, "", 10);
        change(MediaDirection::Send, "|a=recvonly", 40);
        change(MediaDirection::Receive, "|a=sendonly", 1000);
        change(MediaDirection::SendReceive, "", 8);
        EXPECT_EQ(Logged("created RTP media session"), 0U) << "nothing was rebuilt";

        ASSERT_GT(sent.size(), 60U / ticksPerPacket);
        int talkspurts = 0;
        for (size_t i = 1; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            const Rtp& previous = sent[i - 1].packet;
            const Rtp& packet = sent[i].packet;
            const int ticks = sent[i].tick - sent[i - 1].tick;
            EXPECT_EQ(packet.ssrc, previous.ssrc);
            EXPECT_EQ(packet.sequence, static_cast<uint16_t>(previous.sequence + 1));
            EXPECT_EQ(packet.timestamp - previous.timestamp, static_cast<uint32_t>(ticks * kSamplesPerTick));
            EXPECT_EQ(packet.marker, ticks > ticksPerPacket);
            talkspurts += packet.marker;
        }
        EXPECT_EQ(talkspurts, 2);
        Finish(term);
    }
}

/// The SSRC and the CNAME of an RTCP compound packet's source description.
std::pair<uint32_t, std::string> CanonicalName(const Bytes& compound) {
    constexpr uint8_t kSourceDescription = 202;
    for (size_t at = 0; at + 10 <= compound.size(); at += stack::kWord * (stack::Read16(compound, at + 2) + 1)) {
        if (compound[at + 1] == kSourceDescription)
            return {stack::Read32(compound, at + 4),
                    {compound.begin() + at + 10, compound.begin() + at + 10 + compound[at + 9]}};
    }
    return {};
}

// RFC 3550 section 6.5.1: a rebuilt session is a new source, and the CNAME tells the peer that it is the same party.
TEST_F(AudioTest, ARebuiltSessionIsANewSourceUnderTheTermsOneCanonicalName) {
    const UdpPeer peerRtcp("127.0.0.3", 4001);
    const UdpPeer strangerRtcp("127.0.0.4", 4001);
    auto term = Answer();
    auto other = Answer(RemoteSdp("m=audio 4000 RTP/AVP 8", "IN IP4 127.0.0.4"));
    host.Tick(600);
    ASSERT_EQ(Apply(term, AudioSdp("0")), S_OK);
    host.Tick(600);

    std::map<uint32_t, std::set<std::string>> names;
    for (const Bytes& compound : peerRtcp.Drain()) {
        const auto [ssrc, name] = CanonicalName(compound);
        names[ssrc].insert(name);
    }
    ASSERT_EQ(names.size(), 2U) << "the old session and the new";
    const std::set<std::string> name = names.begin()->second;
    EXPECT_EQ(name.size(), 1U);
    EXPECT_EQ(std::next(names.begin())->second, name);
    const Bytes otherReport = strangerRtcp.Receive().value();
    EXPECT_THAT(name, testing::Not(testing::Contains(CanonicalName(otherReport).second)));
    Finish(term, other);
}

TEST_F(AudioTest, ANewSdpRebuildsTheSessionAndKeepsTheConnections) {
    auto term = Offer();
    auto probe = ProbeTerm::Make("probe", 8);
    Connect(term, probe);
    ASSERT_EQ(Apply(term, AudioSdp("18"), 128), S_OK);
    host.Tick();
    EXPECT_EQ(Rtp::From(peer.Receive().value()).payloadType, 18);
    EXPECT_EQ(Logged("created echo canceller for term (tail = 128ms"), 1U);
    Finish(term);

    term = Answer(AudioSdp("18"));
    Connect(term, probe);
    host.log->Clear();
    ASSERT_EQ(Apply(term, RemoteSdp("m=audio 4000 RTP/AVP 8|c=IN IP4 127.0.0.4"), 128), S_OK);
    EXPECT_EQ(Logged("term max delta = 0.000000ms (total 0 packets)"), 1U) << "the old filter's report";
    Deliver(stranger, Rtp::Audio(0, 7));
    EXPECT_THAT(Heard(*probe), ElementsAre(7, 7));
    EXPECT_EQ(Rtp::From(stranger.Receive().value()).payloadType, 8);
    EXPECT_THAT(peer.Drain(), IsEmpty());

    Bstr html;
    host->GetStatusHtml(html.Put());
    EXPECT_THAT(html.Narrow(), HasSubstr("local[127.0.0.2:16000] remote[127.0.0.4:4000] direction[sendrecv]"));
    EXPECT_THAT(host.log->Errors(), IsEmpty());
    Finish(term, probe);
}

TEST_F(AudioTest, AFrameThatWaitsForItsPartnerCrossesARebuildOnlyInTheSameLaw) {
    auto term = Answer();
    host.Tick(3);
    peer.Drain();
    ASSERT_EQ(Apply(term, RemoteSdp("m=audio 4000 RTP/AVP 8")), S_OK);
    host.Tick();
    EXPECT_EQ(peer.Drain().size(), 1U) << "the waiting frame went out with its partner";

    host.Tick(3);
    peer.Drain();
    ASSERT_EQ(Apply(term, RemoteSdp("m=audio 4000 RTP/AVP 0")), S_OK);
    host.Tick(2);
    const std::vector<Bytes> sent = peer.Drain();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_THAT(Rtp::From(sent[0]).payload, testing::Each(kMuLaw.Silence())) << "no A-law in a µ-law packet";
    Finish(term);
}

TEST_F(AudioTest, TheFilterTakesTheFirstSenderAndLaterOnesOnlyFromTheSdpAddress) {
    auto term = Answer();
    auto probe = ProbeTerm::Make("probe", 8);
    Connect(term, probe);
    const UdpPeer otherPort("127.0.0.3", 5000);
    const struct {
        const UdpPeer& from;
        int payloadType;
        uint32_t ssrc;
        bool accepted;
        const char* line;
    } steps[] = {
        {peer, 0, 1, false, "RTP term received RTP packet with invalid PT = 0 (expected 8)"},
        {stranger, 8, 2, true,
         "RTP filter expected SSRC = 2, expected remote address = 127.0.0.3:4000, expected PT = 8"},
        {stranger, 8, 3, false, "RTP collision: bad packets from 127.0.0.4:4000 (SSRC = 3)"},
        {stranger, 8, 2, true, "<< OnReceivedFirstRtpPacket(127.0.0.4:4000)"},
        {otherPort, 8, 4, true,
         "SSRC from 2 to 4 because of received packet with valid UDP source address 127.0.0.3 (but invalid port 5000)"},
        {peer, 8, 4, true, "RTP filter expected SSRC = 4"},
        {otherPort, 8, 5, false, "RTP collision"},
        {peer, 8, 6, true, "SSRC from 4 to 6 because of received packet with valid UDP source address 127.0.0.3:4000"},
    };
    uint8_t number = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        ++number;
        Rtp packet = Rtp::Audio(number, number, step.ssrc);
        packet.payloadType = step.payloadType;
        Deliver(step.from, packet);
        EXPECT_EQ(Heard(*probe), step.accepted ? Bytes(2, number) : Bytes());
        EXPECT_EQ(Logged(step.line), 1U);
    }
    EXPECT_EQ(events->Seen(), "[127.0.0.4:4000]");
    Finish(term, probe);
    EXPECT_EQ(ReferenceCount(*events), 1U);
}

TEST_F(AudioTest, TheVoiceProcessorChangesOneWayAndNeverTheSharedSilentFrame) {
    const Bytes tone = Encode(8, Tone(100, 80 * 40));
    auto term = Answer();
    auto probe = ProbeTerm::Make("probe", 8, tone);
    Connect(probe, term);
    Connect(term, probe);
    ASSERT_EQ(term->CreateVoiceProcessor(VARIANT_FALSE, 2.0), S_OK);
    host.Tick(40);
    const Bytes lowered = Rtp::From(peer.Drain().back()).payload;
    EXPECT_NE(Bytes(lowered.begin(), lowered.begin() + 80), Bytes(lowered.begin() + 80, lowered.end()))
        << "the period has doubled";

    Deliver(peer, Rtp::Audio(0, 7));
    EXPECT_THAT(Heard(*probe), ElementsAre(7, 7));
    EXPECT_THAT(GetSilentFrame(8), testing::Each(kALaw.Silence()));

    ASSERT_EQ(term->CreateVoiceProcessor(VARIANT_TRUE, 2.0), S_OK);
    host.Tick(4);
    EXPECT_THAT(Rtp::From(peer.Drain().back()).payload, testing::Each(kALaw.Silence()));
    Deliver(peer, Rtp::Audio(1, 0x2A));
    EXPECT_THAT(Heard(*probe), ElementsAre(testing::Ne(0x2A), testing::_));

    ASSERT_EQ(term->DestroyVoiceProcessor(), S_OK);
    Deliver(peer, Rtp::Audio(2, 9));
    EXPECT_THAT(Heard(*probe), ElementsAre(9, 9));
    Finish(term, probe);
}

TEST_F(AudioTest, DestroyReportsWhatWasCarried) {
    auto term = Answer();
    Rtp speech = Rtp::Audio(0, 1);
    speech.payload[5] = 2;
    Deliver(peer, speech);
    host.Tick(10);
    Finish(term);
    const LogRecord report = host.log->Find("destroying RTP term").at(0);
    EXPECT_EQ(report.text, "destroying RTP term (127.0.0.2:16000<->127.0.0.3:4000)\r\n\t\tRTP duration: 100ms\r\n"
                           "\t\tmissing frames duration: 80ms (80.000000%)\r\n"
                           "\t\treceived frames duration: 20ms (20.000000%) (10ms non-silence)\r\n"
                           "\t\ttransmitted frames: 100ms (0ms non-silence)\r\n"
                           "\t\tshed frames duration: 0ms (0.000000%)");
    EXPECT_EQ(report.level, LogLevel::Debug);
    EXPECT_EQ(Logged("destroyed RTP term"), 1U);

    term = Answer();
    host.Tick(1002);
    Finish(term);
    EXPECT_EQ(host.log->Find("destroying RTP term").at(1).level, LogLevel::Warning) << "ten seconds of silence sent";
}

TEST_F(AudioTest, SimulatedLossAppliesToRunningAndLaterTerms) {
    auto term = Answer();
    const auto sentOf100 = [&] {
        host.Tick(200);
        return peer.Drain().size();
    };
    host->SetMediaPacketLossProbability(1);
    EXPECT_EQ(sentOf100(), 0U);
    Finish(term);

    host->SetMediaPacketLossProbability(0.5);
    const ComPtr<ILocalRTPTerm> prepared[] = {Offer(), Offer(), Offer(), Offer()};
    term = Answer();
    EXPECT_THAT(sentOf100(), AllOf(testing::Gt(15U), testing::Lt(85U)));
    host->SetMediaPacketLossProbability(0);
    EXPECT_EQ(sentOf100(), 100U);
    Finish(term);
}

TEST_F(AudioTest, APacketThatCannotLeaveAtOnceIsDroppedAndNothingWaits) {
    host.Stop();
    host.settings->Set(Setting::RtpSendBufferBytes, 4096);
    host.StartByHand();
    auto term = Answer();
    // A slow link fills the socket's send buffer within a few packets.
    RunCommand(
        {"tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", "1kbit", "burst", "1600", "limit", "1000000"});
    host.Tick(200);
    RunCommand({"tc", "qdisc", "del", "dev", "lo", "root"});
    EXPECT_GT(Logged("WSAGetLastError() = 10035"), 50U) << "a blocking send would have waited instead";

    // Whatever was queued would leave now, before what follows.
    Settle();
    const std::vector<Bytes> passed = peer.Drain();
    ASSERT_THAT(passed.size(), AllOf(testing::Gt(0U), testing::Lt(50U))) << "what was dropped is not sent later";
    const uint16_t firstSequence = Rtp::From(passed.front()).sequence;
    host.Tick(20);
    Settle();
    const std::vector<Bytes> after = peer.Drain();
    ASSERT_EQ(after.size(), 10U);
    for (const Bytes& packet : after)
        EXPECT_GE(static_cast<uint16_t>(Rtp::From(packet).sequence - firstSequence), 100);
    Finish(term);
}

TEST_F(AudioTest, LiveAudioOutlastsChangesFromSeveralThreads) {
    host.Stop();
    host.Start();
    auto term = Answer();
    auto probe = ProbeTerm::Make("probe", 8);
    Connect(term, probe);
    const std::jthread sender([&](const std::stop_token& stop) {
        for (int n = 0; !stop.stop_requested(); ++n, std::this_thread::sleep_for(5ms))
            peer.Send(n % 10 == 0 ? Rtp::Event(n, n * 160, 1) : Rtp::Audio(n, 7), kFirstPort);
    });
    const auto repeat = [](auto step) {
        return std::jthread([step] {
            for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(2ms))
                EXPECT_EQ(step(i), S_OK);
        });
    };
    {
        const std::jthread threads[] = {
            repeat([&](int i) { return Apply(term, AudioSdp(i % 2 ? "8" : "4")); }),
            repeat([&](int i) { return term->put_direction(i % 4); }),
            repeat([&](int i) { return i % 2 ? term->DestroyVoiceProcessor() : term->CreateVoiceProcessor(i % 4, 2); }),
            repeat([&](int i) {
                return i % 40 ? Describe(term).empty() ? E_FAIL : S_OK : term->SendRFC2833Digit(Bstr("1"));
            }),
        };
    }
    ASSERT_EQ(Apply(term, AudioSdp()), S_OK);
    const size_t before = probe->Sent().size();
    EXPECT_TRUE(WaitUntil([&] { return probe->Sent().size() > before + 800 && probe->Sent().back() == 7; }));
    EXPECT_THAT(host.log->Errors(), IsEmpty());
    Finish(term, probe);
}

// RFC 3550 section 6.2, and RFC 3264 section 5.1: the direction of the media has no bearing on the reports.
TEST_F(AudioTest, ReportsGoOutAboutEveryFiveSecondsWhetherOrNotTheTermSends) {
    const UdpPeer peerRtcp("127.0.0.3", 4001);
    host.settings->Set(Setting::SendSilenceWhenIdle, 0);
    for (const char* direction : {"|a=inactive", "|a=recvonly", ""}) {
        SCOPED_TRACE(direction);
        auto term = Answer(AudioSdp("8", direction));
        host.Tick(1600);
        const std::vector<Bytes> reports = peerRtcp.Drain();
        EXPECT_THAT(reports.size(), testing::AnyOf(3, 4));
        for (const Bytes& report : reports)
            EXPECT_EQ(stack::Read32(report, 0), 0x80C90001U) << "a receiver report without a block";
        Finish(term);
        peerRtcp.Drain();
    }
}

// RFC 3551 section 4.5.6: a packet holds G.729 frames, then at most one silence descriptor of Annex B in 2 bytes.
TEST_F(AudioTest, SilenceDescriptorsOfG729AnnexBAreFramesLikeAnyOther) {
    auto term = Answer(AudioSdp("18"));
    const auto listener = ProbeTerm::Make("listener", PayloadType::G729);
    Connect(term, listener);
    const Bytes descriptor{0x5A, 0x40};
    Bytes frames = Encode(PayloadType::G729, SpeechLasting(0.02));
    frames.insert(frames.end(), descriptor.begin(), descriptor.end());
    Deliver(peer, Rtp{.payloadType = 18, .sequence = 7, .timestamp = 0, .payload = frames});
    Deliver(peer, Rtp{.payloadType = 18, .sequence = 8, .timestamp = 240, .payload = descriptor});
    host.Tick(12);
    frames.insert(frames.end(), descriptor.begin(), descriptor.end());
    EXPECT_EQ(listener->Sent(), frames);
    Finish(term);
    EXPECT_EQ(Logged("received frames duration: 40ms"), 1U);
    EXPECT_EQ(Logged("Annex B"), 1U) << "once a session";
    EXPECT_EQ(Logged("remainder data"), 0U);
}

TEST_F(AudioTest, TheSessionAgesUntilAudioComes) {
    auto term = Answer();
    const auto age = [&] {
        long milliseconds = -1;
        term->get_MediaSessionAge(&milliseconds);
        return std::chrono::milliseconds(milliseconds);
    };
    ASSERT_TRUE(WaitUntil([&] { return age() > 100ms; }));
    const auto sent = std::chrono::steady_clock::now();
    Deliver(peer, Rtp::Audio(0, 1));
    host.Tick(3);
    const auto ageAfterAudio = age();
    EXPECT_LE(ageAfterAudio, std::chrono::steady_clock::now() - sent + 10ms);
    Finish(term);
}

TEST_F(AudioTest, TenSecondsWithoutAudioAreLoggedEverySecondWhileSomeIsExpected) {
    const uint32_t before = platform::GetTickCount();
    auto term = Answer();
    const auto linesOfTwoSecondsAt = [&](uint32_t tick) {
        host.log->Clear();
        for (int i = 0; i < 200; ++i)
            static_cast<RTPTerm&>(*term).Clock(kTickMs, tick);
        return Logged("RTP term does not receive media for ");
    };
    EXPECT_EQ(linesOfTwoSecondsAt(before + 10000), 0U);
    EXPECT_EQ(linesOfTwoSecondsAt(platform::GetTickCount() + 10001), 2U);
    term->put_direction(MediaDirection::Send);
    EXPECT_EQ(linesOfTwoSecondsAt(platform::GetTickCount() + 10001), 0U);
    Finish(term);
}

TEST_F(AudioTest, FramesAndPacketsPassWithoutAllocation) {
    auto term = Answer();
    host.StopReceiverThreads();
    host.log->keptLevel = LogLevel::Error;
    size_t allocating = 0;
    for (int n = 0; n < 100; ++n) {
        peer.Send(Rtp::Audio(n, 1), kFirstPort);
        allocating += CountAllocations([&] {
                          Services().mediaEndpoint.Require()->Queue().Poll(0ms);
                          host.Tick(2);
                      }) != 0;
    }
    EXPECT_LT(allocating, 50U) << "only the odd log line may allocate";
    EXPECT_TRUE(GatewayHasReadAllPackets());
    Finish(term);
}

}  // namespace
}  // namespace zelmo::test

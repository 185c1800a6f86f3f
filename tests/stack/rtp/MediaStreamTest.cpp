#include <gmock/gmock.h>

#include <random>
#include <set>

#include "stack/rtp/MediaSession.h"
#include "tests/stack/UdpPeer.h"
#include "tests/stack/rtp/Rtp.h"
#include "tests/support/Allocations.h"

namespace zelmo::test {
namespace {

using namespace stack;
using testing::ElementsAre;
using testing::IsEmpty;

const CodecInfo kAlaw{8, "PCMA", 8000};

struct AlawCodec : Codec, CodecFactory {
    size_t Parse(ByteSpan payload, std::span<ByteSpan> frames) const override {
        const size_t count = std::min(payload.size() / 80, frames.size());
        for (size_t i = 0; i < count; ++i)
            frames[i] = payload.subspan(i * 80, 80);
        return count;
    }
    std::vector<CodecInfo> Codecs() const override { return {kAlaw}; }
    CodecParameters DefaultParameters(const CodecInfo&) const override { return {8000, 64000, 10}; }
    std::unique_ptr<Codec> CreateCodec(const CodecInfo&) const override { return std::make_unique<AlawCodec>(); }
};

class MediaStreamTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(MediaEndpoint::Create(endpoint), Status::Success);
        endpoint->Codecs().Register(codec);
        ASSERT_EQ(pjmedia_transport_udp_create_sndbuf(*endpoint, Address("127.0.0.2", 16000), 0, transport),
                  Status::Success);
        info = {Direction::SendReceive, peer.Local(), kAlaw, codec.DefaultParameters(kAlaw), 96, 101, 0xABCD,
                {10, 10, 20, 200}};
        info.canonicalName = "gateway";
        ASSERT_EQ(pjmedia_session_create(*endpoint, info, *transport, session), Status::Success);
        ASSERT_EQ(pjmedia_session_get_stream(session.get(), 0, stream), Status::Success);
        stream->SetDigitCallback([this](char digit) { digits += digit; });
    }

    void Deliver(const Bytes& packet, const UdpPeer* from = nullptr) {
        (from ? *from : peer).Send(packet, transport->RtpAddress());
        endpoint->Queue().Poll(20s);
    }

    void DeliverRtcp(const Bytes& packet) {
        peerRtcp.Send(packet, transport->RtcpAddress());
        endpoint->Queue().Poll(20s);
    }

    /// The first byte of each frame that the stream holds.
    Bytes Heard() {
        Bytes heard;
        for (int tick = 0; tick < 30; ++tick) {
            uint8_t frame[80];
            size_t size = 0;
            EXPECT_EQ(pjmedia_stream_get_payload(*stream, frame, size), Status::Success);
            if (size != 0)
                heard.push_back(frame[0]);
        }
        return heard;
    }

    Bytes SendRaw() {
        EXPECT_EQ(pjmedia_stream_send_payload(*stream, Bytes(160, 0x55)), Status::Success);
        return peer.Receive().value();
    }
    Rtp Send() { return Rtp::From(SendRaw()); }

    AlawCodec codec;
    UdpPeer peer{"127.0.0.3", 4000};
    UdpPeer peerRtcp{"127.0.0.3", 4001};
    UdpPeer stranger{"127.0.0.4"};
    std::unique_ptr<MediaEndpoint> endpoint;
    std::shared_ptr<UdpMediaTransport> transport;
    StreamInfo info;
    std::unique_ptr<MediaSession> session;
    MediaStream* stream = nullptr;
    std::string digits;
};

// RFC 3550 section 5.1: one source through every update, whose timestamps follow the sampling clock through a pause.
TEST_F(MediaStreamTest, SendsConsecutivePacketsThroughUpdatesAndPauses) {
    const Bytes first = SendRaw();
    const auto _ = testing::_;
    EXPECT_THAT(Bytes(first.begin(), first.begin() + 13),
                ElementsAre(0x80, 8, testing::Lt(0x80), _, _, _, _, _, 0, 0, 0xAB, 0xCD, 0x55));
    Rtp last = Rtp::From(first);
    const auto expectNext = [&](uint32_t step, bool marker) {
        const Rtp packet = Send();
        EXPECT_EQ(packet.ssrc, 0xABCDU);
        EXPECT_EQ(packet.sequence, static_cast<uint16_t>(last.sequence + 1));
        EXPECT_EQ(packet.timestamp - last.timestamp, step);
        EXPECT_EQ(packet.marker, marker);
        last = packet;
    };
    pjmedia_stream_clock(*stream, 20);
    expectNext(160, false);

    EXPECT_EQ(pjmedia_session_update_stream(session.get(), 1, Direction::SendOnly, 101, 96), Status::InvalidArgument);
    EXPECT_EQ(pjmedia_session_update_stream(session.get(), 0, Direction::SendOnly, 101, 96), Status::Success);
    expectNext(160, false);

    for (const Direction paused : {Direction::ReceiveOnly, Direction::None}) {
        pjmedia_stream_update(*stream, paused, 101, 96);
        for (int tick = 0; tick < 700; ++tick)
            pjmedia_stream_clock(*stream, 10);
        pjmedia_stream_update(*stream, Direction::SendReceive, 101, 96);
        pjmedia_stream_clock(*stream, 20);
        expectNext(700 * 80 + 160, true);
        expectNext(160, false);
    }
}

// RFC 3550 section 5.1.
TEST_F(MediaStreamTest, EveryStreamStartsAtARandomSequenceNumberAndTimestamp) {
    std::set<uint16_t> sequences;
    std::set<uint32_t> timestamps;
    for (int made = 0; made < 5; ++made) {
        const Rtp first = Send();
        sequences.insert(first.sequence);
        timestamps.insert(first.timestamp);
        session.reset();
        peerRtcp.Drain();
        ASSERT_EQ(pjmedia_session_create(*endpoint, info, *transport, session), Status::Success);
        pjmedia_session_get_stream(session.get(), 0, stream);
    }
    EXPECT_GT(sequences.size(), 1U);
    EXPECT_EQ(timestamps.size(), 5U);
}

/// A telephone-event packet of the digit with that code, with or without the end bit.
testing::Matcher<Rtp> IsEvent(int code, bool end, int duration, uint32_t timestamp) {
    using testing::Field;
    return AllOf(Field(&Rtp::payloadType, 96), Field(&Rtp::timestamp, timestamp),
                 Field(&Rtp::payload, ElementsAre(code, end ? 0x8A : 10, duration >> 8, duration & 0xFF)));
}

TEST_F(MediaStreamTest, DigitsTakeThePlaceOfTheAudio) {
    EXPECT_EQ(stream->DialDtmf("1x"), Status::InvalidDtmfDigit);
    EXPECT_EQ(stream->DialDtmf(std::string(32, '1')), Status::TooMany);
    uint32_t start = Send().timestamp + 160;
    ASSERT_EQ(pjmedia_session_dial_dtmf(session.get(), 0, "#d"), Status::Success);

    for (const int code : {11, 15}) {
        for (int duration = 160; duration <= 1600; duration += 160) {
            const Rtp packet = Send();
            EXPECT_EQ(packet.marker, duration == 160);
            EXPECT_THAT(packet, IsEvent(code, duration == 1600, duration, start));
        }
        // RFC 4733 section 2.5.1.4.
        for (int repeat = 0; repeat < 2; ++repeat)
            EXPECT_THAT(Send(), IsEvent(code, true, 1600, start));
        start += 12 * 160;
    }
    const Rtp audio = Send();
    EXPECT_EQ(audio.payloadType, 8);
    EXPECT_EQ(audio.timestamp, start);

    pjmedia_stream_update(*stream, Direction::SendReceive, 101, kNoTelephoneEvents);
    EXPECT_EQ(stream->DialDtmf("1"), Status::NoRemoteTelephoneEvents);
}

TEST_F(MediaStreamTest, ADigitKeepsItsTimestampThroughAnUpdateAndEndsWhenTheStreamStopsSending) {
    ASSERT_EQ(stream->DialDtmf("123"), Status::Success);
    const uint32_t one = Send().timestamp;
    pjmedia_stream_update(*stream, Direction::SendReceive, 101, 96);
    for (int duration = 320; duration <= 1600; duration += 160)
        EXPECT_THAT(Send(), IsEvent(1, duration == 1600, duration, one));
    EXPECT_THAT(Send(), IsEvent(1, true, 1600, one));
    EXPECT_THAT(Send(), IsEvent(1, true, 1600, one));

    const uint32_t two = Send().timestamp;
    pjmedia_stream_update(*stream, Direction::ReceiveOnly, 101, 96);
    std::vector<Rtp> ends;
    for (const Bytes& packet : peer.Drain())
        ends.push_back(Rtp::From(packet));
    EXPECT_THAT(ends, testing::Each(IsEvent(2, true, 160, two)));
    EXPECT_EQ(ends.size(), 3U);

    pjmedia_stream_update(*stream, Direction::SendReceive, 101, 96);
    EXPECT_THAT(Send(), IsEvent(3, false, 160, two + 160)) << "the digits that waited come when the stream sends again";
}

TEST_F(MediaStreamTest, AnEventGivesOneDigitHoweverItsPacketsRepeat) {
    Deliver(Rtp::Audio(0, 1));
    for (const Rtp& packet : {Rtp::Event(1, 160, 5), Rtp::Event(2, 160, 5), Rtp::Event(2, 160, 5),    // repeated
                              Rtp::Event(4, 2000, 5), Rtp::Event(3, 160, 5), Rtp::Event(5, 2000, 5),  // overtaken
                              Rtp::Event(6, 2000 + 0xFFFF, 5),                                        // held long
                              Rtp::Event(7, 90000, 16),                                               // no digit
                              Rtp::Event(50000, 7, 10, 2222), Rtp::Event(50001, 7, 10, 2222)})        // another SSRC
        Deliver(packet);
    EXPECT_EQ(digits, "55*");

    Deliver(Rtp::Audio(8, 2));
    EXPECT_THAT(Heard(), testing::Contains(2));
}

TEST_F(MediaStreamTest, WhatTheHookRefusesLeavesNoTraceAndCannotKeyDigits) {
    static bool refusing;
    pjmedia_stream_set_rx_rtp_hook(*stream, nullptr,
                                   [](void*, const SocketAddress&, const RtpHeader&) { return refusing ? 1 : 0; });
    refusing = false;
    Deliver(Rtp::Audio(0, 1));
    refusing = true;
    for (const int n : {20, 30000, 30001})
        Deliver(Rtp::Audio(n, 9), &stranger);
    Deliver(Rtp::Event(21, 1, 9), &stranger);
    refusing = false;
    Deliver(Rtp::Audio(1, 2));
    refusing = true;
    Deliver(Rtp::Event(2, 320, 1));
    EXPECT_THAT(Heard(), ElementsAre(1, 1, 2, 2));
    EXPECT_EQ(digits, "1");

    refusing = false;
    Deliver(Rtp::Audio(3, 3), &stranger);
    Deliver(Rtp::Event(4, 640, 2), &stranger);
    EXPECT_EQ(digits, "12") << "an accepted sender behind NAT may key digits";
}

TEST_F(MediaStreamTest, ReadsPastCsrcsExtensionsAndPaddingAndFollowsARestart) {
    Bytes dressed = Rtp::Audio(0, 1);
    dressed[0] = 0xB2;
    const Bytes csrcsAndExtension{7, 7, 7, 7, 7, 7, 7, 7, 0xBE, 0xDE, 0, 1, 7, 7, 7, 7};
    dressed.insert(dressed.begin() + 12, csrcsAndExtension.begin(), csrcsAndExtension.end());
    dressed.insert(dressed.end(), 80, 80);
    Deliver(dressed);
    Deliver(Rtp::Audio(20000, 9));
    Deliver(Rtp::Audio(1, 2));
    Deliver(Rtp::Audio(40000, 9));
    Deliver(Rtp::Audio(40001, 3));
    EXPECT_THAT(Heard(), ElementsAre(1, 1, 2, 2, 3, 3));
}

TEST_F(MediaStreamTest, AudioGoesOnThroughJunk) {
    const auto altered = [](int n, size_t size, uint8_t firstByte, uint8_t secondByte = 8) {
        Bytes packet = Rtp::Audio(n, 0xFF);
        packet[0] = firstByte;
        packet[1] = secondByte;
        packet.resize(size, 0xFF);
        return packet;
    };
    std::mt19937 random(1);
    for (int n = 0; n < 200; ++n) {
        Bytes noise(random() % 200);
        std::generate(noise.begin(), noise.end(), [&] { return random() % 4 ? random() : 0x80; });
        if (noise.size() > 1)
            noise[1] |= 0x10;  // Never our payload type.
        for (const Bytes& junk : {noise, altered(n, n % 13, 0x80), altered(n, 172, 0x40), altered(n, 60, 0x8F),
                                  altered(n, 172, 0x90), altered(n, 14, 0x90), altered(n, 172, 0xA0),
                                  altered(n, 172, 0x80, 0), altered(n, 1501, 0x80), altered(n, 3, 0x80, 200)}) {
            Deliver(junk);
            DeliverRtcp(junk);
        }
        Deliver(Rtp::Audio(n, n));
        Deliver(Rtp::Audio(n, n));
        ASSERT_THAT(Heard(), ElementsAre(n, n));
    }
}

TEST_F(MediaStreamTest, ReportsAboutEveryFiveSecondsAndSaysBye) {
    for (const int n : {65534, 65535, 65537})
        Deliver(Rtp::Audio(n, 1));
    DeliverRtcp({0x80, 200, 0, 6, 0, 0, 0x04, 0x57, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (int packet = 0; packet < 1000; ++packet) {
        Send();
        pjmedia_stream_clock(*stream, 20);
    }
    const std::vector<Bytes> reports = peerRtcp.Drain();
    ASSERT_THAT(reports.size(), testing::AnyOf(4, 5));

    const Bytes& first = reports[0];
    EXPECT_EQ(Read32(first, 0), 0x81C8000CU) << "a sender report with one block";
    EXPECT_EQ(Read32(first, 4), 0xABCDU);
    EXPECT_EQ(Read32(first, 24), Read32(first, 20) * 160) << "octets and packets";
    EXPECT_EQ(Read32(first, 28), 1111U);
    EXPECT_EQ(Read32(first, 32), 0x40000001U) << "one in four lost";
    EXPECT_EQ(Read32(first, 36), 65537U);
    EXPECT_EQ(Read32(first, 44), 0x03040506U) << "the middle of the peer's NTP time";
    EXPECT_EQ(Read16(first, 52), 0x81CA) << "the source description";
    EXPECT_EQ(first.size(), 56U + 4 * Read16(first, 54));
    EXPECT_THAT(Bytes(first.begin() + 56, first.end()),
                ElementsAre(0, 0, 0xAB, 0xCD, 1, 7, 'g', 'a', 't', 'e', 'w', 'a', 'y', 0, 0, 0))
        << "the CNAME, and the zeros that end the list on a whole word";

    pjmedia_stream_update(*stream, Direction::ReceiveOnly, 101, 96);
    for (int tick = 0; tick < 1200; ++tick)
        pjmedia_stream_clock(*stream, 10);
    EXPECT_EQ(Read32(peerRtcp.Drain().at(1), 0), 0x80C90001U) << "a receiver report";

    session.reset();
    const Bytes bye = peerRtcp.Receive().value();
    EXPECT_THAT(Bytes(bye.end() - 8, bye.end()), ElementsAre(0x81, 203, 0, 1, 0, 0, 0xAB, 0xCD));
    EXPECT_EQ(transport->SendRtp(bye), Status::InvalidOperation);

    info.canonicalName.assign(RtcpSession::kLongestCanonicalName + 1, 'x');
    EXPECT_EQ(pjmedia_session_create(*endpoint, info, *transport, session), Status::InvalidArgument);
}

TEST_F(MediaStreamTest, AReportAfterReceptionHasStoppedHoldsNoBlock) {
    const auto sentReports = [&](int packets) {
        for (int packet = 0; packet < packets; ++packet) {
            Send();
            pjmedia_stream_clock(*stream, 20);
        }
        return peerRtcp.Drain();
    };
    for (const int n : {0, 1, 2})
        Deliver(Rtp::Audio(n, 1));
    ASSERT_EQ(Read32(sentReports(300).at(0), 0), 0x81C8000CU);
    Deliver(Rtp::Audio(3, 1));
    pjmedia_stream_update(*stream, Direction::SendOnly, 101, 96);
    const std::vector<Bytes> reports = sentReports(600);
    ASSERT_FALSE(reports.empty());
    for (const Bytes& report : reports)
        EXPECT_EQ(Read32(report, 0), 0x80C80006U) << "a sender report without a block";
}

TEST_F(MediaStreamTest, AllocatesNothingPerPacket) {
    stream->DialDtmf("1");
    for (int n = 0; n < 400; ++n) {
        const Bytes packet = Rtp::Audio(n, 1);
        uint8_t frame[80];
        size_t size = 0;
        ASSERT_EQ(0U, CountAllocations([&] {
                      Deliver(packet);
                      pjmedia_stream_get_payload(*stream, frame, size);
                      pjmedia_stream_send_payload(*stream, ByteSpan(packet).subspan(12));
                  }));
    }
}

TEST_F(MediaStreamTest, TheTransportRefusesWhatItCannotDoAndLeavesNoSocketBehind) {
    EXPECT_EQ(transport->SendRtp(Bytes(1501)), Status::TooBig);
    transport->SimulateLoss(99);
    EXPECT_EQ(transport->SendRtp(Bytes(10)), Status::Success);
    EXPECT_THAT(peer.Drain(), IsEmpty());

    std::shared_ptr<UdpMediaTransport> second;
    EXPECT_EQ(pjmedia_transport_udp_create_sndbuf(*endpoint, Address("127.0.0.2", 0), 0, second),
              Status::InvalidArgument);
    EXPECT_EQ(pjmedia_transport_udp_create_sndbuf(*endpoint, Address("127.0.0.2", 15999), 0, second),
              Status::AddressInUse);
    EXPECT_NO_THROW(UdpPeer("127.0.0.2", 15999));

    endpoint.reset();
    EXPECT_NO_THROW(UdpPeer("127.0.0.2", 16000));
    EXPECT_EQ(transport->SendRtcp(Bytes(10)), Status::Cancelled);
}

}  // namespace
}  // namespace zelmo::test

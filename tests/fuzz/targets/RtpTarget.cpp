// RTP and RTCP into a running term, whose audio is decoded for a listener and also sent back.
//
// An input is the codec and the jitter buffer's size, and then steps, each a Step and what that reads.
#include "services/SessionDescription.h"
#include "tests/fuzz/targets/FuzzedHost.h"
#include "tests/fuzz/targets/Target.h"
#include "tests/host/Terms.h"
#include "tests/host/TestCall.h"
#include "tests/stack/UdpPeer.h"
#include "tests/stack/rtp/Rtp.h"

namespace zelmo::test {
namespace {

class RtpTarget final : public Target {
public:
    void Run(std::span<const uint8_t> input) override {
        InputReader reader(input);
        stream_ = {.payloadType = reader.OneOf(kCodecs)};
        host_.settings->Set(Setting::JitterBufferMaxMs, reader.OneOf(kJitterBufferMs));
        Require(host_.AnswerWithTerm(*Offer("sendrecv"), term_), "CreateLocalRTPTermOnRemoteSDPOffer");
        auto listener = ProbeTerm::Make("listener", PayloadType::Pcma);
        Connect(term_, listener);
        Connect(listener, term_, Connection::Tx);
        LearnPort();
        sender_ = &senders_[0];
        ticksLeft_ = kMostTicks;
        while (!reader.AtEnd())
            Play(reader);
        Finish(term_, listener);
        host_.EndInput();
    }

    std::vector<Bytes> GeneratedSeeds() const override {
        std::vector<Bytes> seeds;
        for (uint8_t codec = 0; codec < kCodecCount; ++codec) {
            Bytes& seed = seeds.emplace_back(Bytes{codec, 0});
            const int samples = GetPayloadInfo(kCodecs[codec]).FrameSamples();
            const Bytes frame = Encode(kCodecs[codec], Tone(440, samples));
            const auto add = [&](const Bytes& step, const Bytes& content) {
                Append(seed, step);
                Append(seed, {static_cast<uint8_t>(content.size())});
                Append(seed, content);
                Append(seed, {kTick, 1});
            };
            for (int packet = 0; packet < 4; ++packet)
                add({kAudio, 1, static_cast<uint8_t>(samples / kSamplesPerTick), 0}, frame);
            add({kRawRtp}, Rtp::Event(5, 960, 7));
            // With padding, a CSRC and an extension.
            add({kRawRtp}, {0xB1, static_cast<uint8_t>(kCodecs[codec]),
                            0,    6,
                            0,    0,
                            4,    0,
                            0,    0,
                            4,    0x57,
                            1,    2,
                            3,    4,
                            0xBE, 0xDE,
                            0,    1,
                            9,    9,
                            9,    9,
                            2,    5,
                            5,    5,
                            0,    2});
            Bytes senderReportAndBye{0x80, 200, 0, 6, 0, 0, 4, 0x57};
            Append(senderReportAndBye, Bytes(20, 1));
            Append(senderReportAndBye, {0x81, 203, 0, 1, 0, 0, 4, 0x57});
            add({kRtcp}, senderReportAndBye);
        }
        return seeds;
    }

private:
    enum Step : uint8_t { kAudio, kRawRtp, kRtcp, kTick, kChangeSender, kRenegotiate, kChangePitch, kStepCount };

    static constexpr long kJitterBufferMs[] = {80, 10, 500};
    static constexpr const char* kDirections[] = {"sendrecv", "sendonly", "recvonly", "inactive"};
    /// Enough for the first RTCP report.
    static constexpr int kMostTicks = 800;

    void Play(InputReader& reader) {
        switch (reader.Byte() % kStepCount) {
            case kAudio:
                return Send(NextAudio(reader), port_);
            case kRawRtp:
                return Send(reader.Take(reader.Byte()), port_);
            case kRtcp:
                return Send(reader.Take(reader.Byte()), port_ + 1);
            case kTick:
                return Tick(reader.Byte());
            case kChangeSender:
                sender_ = &reader.OneOf(senders_);
                stream_.ssrc += reader.Byte();
                return;
            case kRenegotiate:
                stream_.payloadType = reader.OneOf(kCodecs);
                return Require(
                    term_->SetRemoteSDP(Offer(reader.OneOf(kDirections)).Get(), MediaDirection::SendReceive, 0, 0),
                    "SetRemoteSDP");
            default:
                term_->CreateVoiceProcessor(VARIANT_TRUE, 1.5);
        }
    }

    /// Its header is given by steps from the last one, so that a mutation still lands inside the stream.
    const Rtp& NextAudio(InputReader& reader) {
        stream_.sequence += static_cast<int8_t>(reader.Byte());
        stream_.timestamp += static_cast<int8_t>(reader.Byte()) * kSamplesPerTick;
        // Up to more than a packet can hold.
        const int copies = 1 + reader.Byte() % 8;
        const Bytes part = reader.Take(reader.Byte());
        stream_.payload.clear();
        for (int copy = 0; copy < copies; ++copy)
            Append(stream_.payload, part);
        return stream_;
    }

    void Send(const Bytes& packet, int port) {
        sender_->Send(packet, Address("127.0.0.2", port));
        FuzzedHost::ReceiveMedia();
    }

    void Tick(int wanted) {
        const int count = std::min(wanted, ticksLeft_);
        ticksLeft_ -= count;
        host_.Tick(count);
    }

    ComPtr<ISessionDescription> Offer(const std::string& direction) const {
        return DescriptionOf("v=0\no=- 1 1 IN IP4 127.0.0.3\ns=peer\nc=IN IP4 127.0.0.3\nt=0 0\nm=audio 4000 RTP/AVP " +
                             std::to_string(stream_.payloadType) +
                             " 101\na=rtpmap:101 telephone-event/8000\na=" + direction + '\n');
    }

    void LearnPort() {
        ComPtr<ISessionDescription> answer;
        Require(term_->GetMediaSessionDescription(answer.Put()), "GetMediaSessionDescription");
        port_ = ParseSessionDescription(answer.Get()).media.front().port;
    }

    FuzzedHost host_;
    /// The remote party, the same from another port, and a stranger.
    const UdpPeer senders_[3]{UdpPeer("127.0.0.3", 4000), UdpPeer("127.0.0.3", 4002), UdpPeer("127.0.0.4", 4000)};
    const UdpPeer* sender_ = nullptr;
    ComPtr<ILocalRTPTerm> term_;
    int port_ = 0;
    Rtp stream_;
    int ticksLeft_ = 0;
};

}  // namespace

std::unique_ptr<Target> MakeRtpTarget() {
    return std::make_unique<RtpTarget>();
}

}  // namespace zelmo::test

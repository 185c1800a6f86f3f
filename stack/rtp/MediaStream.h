#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "stack/rtp/Direction.h"
#include "stack/rtp/JitterBuffer.h"
#include "stack/rtp/RtcpSession.h"
#include "stack/rtp/TelephoneEvents.h"
#include "stack/rtp/UdpMediaTransport.h"

namespace zelmo::stack {

class MediaStream;

/// In place of a telephone-event payload type.
constexpr int kNoTelephoneEvents = -1;

struct StreamInfo {
    Direction direction = Direction::SendReceive;
    SocketAddress remote;  ///< RTCP goes to the next port.
    CodecInfo format;
    CodecParameters parameters;
    int txEventPayloadType = kNoTelephoneEvents;
    int rxEventPayloadType = kNoTelephoneEvents;
    uint32_t ssrc = 0;
    JitterSettings jitter{};
    /// RTCP's name of the participant, which its streams share whatever their SSRC; empty draws one.
    std::string canonicalName = {};
};

/// Sees each well-formed packet that is no telephone event. Returning non-zero drops it without a trace in the stream.
using pjmedia_stream_rx_rtp_hook = int (*)(void* userData, const SocketAddress& source, const RtpHeader& header);

/// A null hook removes it.
Status pjmedia_stream_set_rx_rtp_hook(MediaStream& stream, void* userData, pjmedia_stream_rx_rtp_hook hook);

/// Sends encoded audio as one packet, whatever the direction. While digits are queued they take its place.
Status pjmedia_stream_send_payload(MediaStream& stream, ByteSpan payload);

/// Lets that much time pass on the sampling clock, by which the timestamps resume after a pause. The RTCP reports go
/// out about every five seconds in every direction: RFC 3264 section 5.1 keeps them for streams that send nothing, so
/// that the peer knows the call is still there.
void pjmedia_stream_clock(MediaStream& stream, int elapsedMs);

/// Takes the frame that is due from the jitter buffer; size is 0 when there is none. The buffer must hold
/// CodecParameters::MaxFrameSize bytes.
Status pjmedia_stream_get_payload(MediaStream& stream, std::span<uint8_t> buffer, size_t& size);

/// The stream stays one source (RFC 3550 section 5.1): its SSRC stays, its sequence numbers go on from the last packet
/// sent, and its timestamps cover whatever time passes before it sends again. A digit under way keeps its own timestamp
/// to its end, which comes at once when the stream no longer sends.
Status pjmedia_stream_update(MediaStream& stream, Direction direction, int rxEventPayloadType, int txEventPayloadType);

/// One audio stream over a transport: RTP both ways, RTCP and telephone events. Audio passes through still encoded.
///
/// One thread at a time sends and gets payloads and clocks, beside the threads that poll the transport, and any thread
/// may dial.
/// Everything else, destruction included, needs all of those kept out. The hook and the digit callback run on a polling
/// thread with no lock held.
class MediaStream {
public:
    using DigitCallback = std::function<void(char digit)>;

    static Status Create(MediaEndpoint& endpoint, const StreamInfo& info, UdpMediaTransport& transport,
                         std::unique_ptr<MediaStream>& stream);
    /// Says BYE and leaves the transport, which must still exist.
    ~MediaStream();

    const StreamInfo& Info() const { return info_; }
    void SetDigitCallback(DigitCallback callback) { onDigit_ = std::move(callback); }
    Status DialDtmf(std::string_view digits);
    /// Ends the digit under way with its end packets, and gives up the digits that wait, for another stream to send.
    std::string HandOverDigits();
    /// The frames that the jitter buffer has left unheard since the last call, to bring its delay down.
    int TakeShedFrames();

private:
    friend Status pjmedia_stream_set_rx_rtp_hook(MediaStream&, void*, pjmedia_stream_rx_rtp_hook);
    friend Status pjmedia_stream_send_payload(MediaStream&, ByteSpan);
    friend void pjmedia_stream_clock(MediaStream&, int);
    friend Status pjmedia_stream_get_payload(MediaStream&, std::span<uint8_t>, size_t&);
    friend Status pjmedia_stream_update(MediaStream&, Direction, int, int);

    MediaStream(const StreamInfo& info, std::unique_ptr<Codec> codec);

    void SendPacket(ByteSpan audio, uint32_t samples);
    ByteSpan NextPacket(ByteSpan audio, uint32_t samples, std::span<uint8_t> buffer);
    void EndDigitUnderWay();
    void SendReportIfDue(uint32_t samples);

    void OnRtp(const Datagram& datagram);
    void OnAudio(const RtpPacket& packet, const SocketAddress& source);
    void OnTelephoneEvent(const RtpPacket& packet, const SocketAddress& source);
    void OnRtcp(const Datagram& datagram);

    StreamInfo info_;
    const std::unique_ptr<Codec> codec_;
    UdpMediaTransport* transport_ = nullptr;
    void* hookUserData_ = nullptr;
    pjmedia_stream_rx_rtp_hook hook_ = nullptr;
    DigitCallback onDigit_;

    // The sending thread's.
    uint16_t sequence_ = 0;
    uint32_t timestamp_ = 0;
    /// All packets of a digit carry the timestamp of its first (RFC 4733 section 2.5.1.2), whatever update comes
    /// between.
    uint32_t eventTimestamp_ = 0;
    /// Of the sampling clock, since the last packet that stood for samples.
    uint64_t samplesSinceSent_ = 0;
    /// Whether the clock has run since then while the stream did not send.
    bool paused_ = false;

    // The receiving thread's.
    std::optional<uint32_t> audioSenderIp_;
    SequenceTracker eventSource_;  ///< For events that do not come under the audio's SSRC.
    TelephoneEventReceiver eventReceiver_;

    std::mutex mutex_;  ///< Guards what follows.
    SequenceTracker audioSource_;
    JitterBuffer jitterBuffer_;
    RtcpSession rtcp_;
    TelephoneEventSender eventSender_;
};

}  // namespace zelmo::stack

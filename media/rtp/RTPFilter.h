#pragma once

#include "common/Host.h"
#include "media/rtp/JitterMonitor.h"
#include "services/LiveObject.h"
#include "stack/SocketAddress.h"

namespace zelmo {

/// Stands in front of one media session's jitter buffer. It keeps the session to one payload type and one sender:
/// the first from anywhere, since a caller behind NAT cannot know its own address, and later ones only from the address
/// in the SDP.
///
/// Packets come on the receiver threads, one at a time; it is made and destroyed under the resources write lock.
class RTPFilter {
public:
    /// The name, for the log, is borrowed. The handler may be null.
    RTPFilter(const char* name, ComPtr<IRFC2833EventHandler> handler);
    /// Writes the jitter report.
    ~RTPFilter();

    void Init(int payloadType, int eventPayloadType, const stack::SocketAddress& remote);

    /// The stream's receive hook, with a filter as its user data.
    static int Hook(void* filter, const stack::SocketAddress& source, const stack::RtpHeader& header);

private:
    enum class State {
        Uninitialized,    ///< waits for Init
        SsrcUnknown,      ///< waits for the first packet
        PortUnconfirmed,  ///< waits for a packet from the expected address and port; until then the address is enough
        PortConfirmed,    ///< a new SSRC must come from the expected address and port
    };

    /// Whether the packet may enter the jitter buffer.
    bool Filter(const stack::SocketAddress& source, const stack::RtpHeader& header);
    void AcceptFirstPacket(const stack::SocketAddress& source, uint32_t ssrc);
    bool AcceptNewSsrc(const stack::SocketAddress& source, uint32_t ssrc);
    void Expect(uint32_t ssrc);

    const char* name_;
    const ComPtr<IRFC2833EventHandler> handler_;
    JitterMonitor monitor_;
    State state_ = State::Uninitialized;
    stack::SocketAddress expectedAddress_;
    int expectedPayloadType_ = PayloadType::None;
    int eventPayloadType_ = PayloadType::None;
    uint32_t expectedSsrc_ = 0;
    bool collisionReported_ = false;
    LiveObject live_;
};

}  // namespace zelmo

#include "media/rtp/RTPFilter.h"

#include "services/Log.h"
#include "services/PublicMethod.h"

namespace zelmo {

using stack::SocketAddress;

RTPFilter::RTPFilter(const char* name, ComPtr<IRFC2833EventHandler> handler)
    : name_(name),
      handler_(std::move(handler)),
      monitor_(name),
      live_(this, "RTPFilter", "RTPFilter::RTPFilter", name) {}

RTPFilter::~RTPFilter() {
    monitor_.WriteReport();
}

void RTPFilter::Init(int payloadType, int eventPayloadType, const SocketAddress& remote) {
    expectedAddress_ = remote;
    expectedPayloadType_ = payloadType;
    eventPayloadType_ = eventPayloadType;
    state_ = State::SsrcUnknown;
}

int RTPFilter::Hook(void* filter, const SocketAddress& source, const stack::RtpHeader& header) {
    bool accepted = false;
    PublicMethod("RTPFilter::Filter", "RTPFilter::Filter",
                 [&] { accepted = static_cast<RTPFilter*>(filter)->Filter(source, header); });
    return accepted ? 0 : 1;
}

bool RTPFilter::Filter(const SocketAddress& source, const stack::RtpHeader& header) {
    if (state_ == State::Uninitialized)
        ThrowErrorIn("RTPFilter::Filter", "not initialized", ".\\RTPFilter");
    if (header.payloadType != expectedPayloadType_ && header.payloadType != eventPayloadType_) {
        Log(LogModule::Media, LogLevel::Warning, name_,
            "RTP term received RTP packet with invalid PT = %u (expected %u)", header.payloadType,
            expectedPayloadType_);
        return false;
    }
    if (state_ == State::SsrcUnknown) {
        AcceptFirstPacket(source, header.ssrc);
        return true;
    }
    if (header.ssrc != expectedSsrc_ && !AcceptNewSsrc(source, header.ssrc))
        return false;
    if (source == expectedAddress_)
        state_ = State::PortConfirmed;
    monitor_.OnReceivedPacket(header, JitterMonitor::Clock::now());
    return true;
}

void RTPFilter::AcceptFirstPacket(const SocketAddress& source, uint32_t ssrc) {
    state_ = State::PortUnconfirmed;
    Expect(ssrc);
    if (handler_) {
        Trace(name_, "<< OnReceivedFirstRtpPacket(%s)", source.ToString().c_str());
        handler_->OnReceivedFirstRtpPacket(Bstr(source.Host()), source.port);
    }
}

bool RTPFilter::AcceptNewSsrc(const SocketAddress& source, uint32_t ssrc) {
    if (state_ == State::PortUnconfirmed && source.ip == expectedAddress_.ip) {
        Log(LogModule::Media, LogLevel::Debug, name_,
            "changing expected RTPFilter SSRC from %u to %u because of received packet with valid UDP source address "
            "%s (but invalid port %i)",
            expectedSsrc_, ssrc, source.Host().c_str(), source.port);
    } else if (source == expectedAddress_) {
        Log(LogModule::Media, LogLevel::Debug, name_,
            "changing expected RTPFilter SSRC from %u to %u because of received packet with valid UDP source address "
            "%s",
            expectedSsrc_, ssrc, source.ToString().c_str());
    } else {
        if (!std::exchange(collisionReported_, true)) {
            Log(LogModule::Media, LogLevel::Warning, name_, "RTP collision: bad packets from %s (SSRC = %u)",
                source.ToString().c_str(), ssrc);
        }
        return false;
    }
    Expect(ssrc);
    return true;
}

void RTPFilter::Expect(uint32_t ssrc) {
    expectedSsrc_ = ssrc;
    Log(LogModule::Media, LogLevel::Debug, name_,
        "RTP filter expected SSRC = %u, expected remote address = %s, expected PT = %u", ssrc,
        expectedAddress_.ToString().c_str(), expectedPayloadType_);
}

}  // namespace zelmo

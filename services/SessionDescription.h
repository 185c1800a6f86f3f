#pragma once

#include <optional>
#include <span>

#include "services/ComObject.h"
#include "services/LiveObject.h"
#include "stack/SocketAddress.h"
#include "stack/rtp/Direction.h"
#include "stack/sdp/Session.h"

namespace zelmo {

/// An SDP text for the host. It never changes, so any thread may read and release it.
///
/// One that a peer sent keeps what the name server said of its host names, so that the term which the host makes of
/// it need not ask again.
class SessionDescription final : public ComObject<ISessionDescription> {
public:
    explicit SessionDescription(const stack::sdp::Session& session);
    ~SessionDescription() override;

    /// The object behind the interface, if it is one of ours; the host's own objects are not touched.
    static ComPtr<SessionDescription> Find(ISessionDescription* description);

    const std::string& Text() const { return text_; }
    const stack::sdp::HostLookups& Lookups() const { return lookups_; }

    HRESULT GetText(BSTR* text) override;

private:
    const std::string name_;
    const std::string text_;
    const stack::sdp::HostLookups lookups_;
    LiveObject live_;
};

/// Where a media transport is to be reached.
struct MediaAddresses {
    stack::SocketAddress rtp;
    std::optional<stack::SocketAddress> rtcp;
};

/// Describes one audio stream, as an offer or as an answer. An event payload type of PayloadType::None leaves
/// telephone events out. Raises for an unsupported payload type.
stack::sdp::Session BuildSdpOffer(std::string_view name, const MediaAddresses& addresses,
                                  std::span<const int> payloadTypes, int eventPayloadType, stack::Direction direction);

/// The same as an object.
ComPtr<SessionDescription> CreateSessionDescription(const MediaAddresses& addresses, std::span<const int> payloadTypes,
                                                    int eventPayloadType, std::string_view name,
                                                    stack::Direction direction);

ComPtr<SessionDescription> CreateSessionDescriptionFromSdp(const stack::sdp::Session& session);

/// Parses and validates a description, which may be the host's own object. Raises when it is null or no good. One of
/// ours brings its lookups along.
stack::sdp::Session ParseSessionDescription(ISessionDescription* source);

}  // namespace zelmo

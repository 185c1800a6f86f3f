#pragma once

#include <map>
#include <mutex>

#include "gateway/calls/Registered.h"
#include "services/ComObject.h"
#include "services/MediaGatewayCommon.h"
#include "stack/sip/invite/InviteSession.h"

namespace zelmo {

namespace sip = stack::sip;

class AgentLink;
class SDPOfferTask;

/// What the host gives IMediaGateway::CreateInviteSessionUAC, lent for that call.
struct OutgoingCall {
    BSTR name;
    ISIPUAManager* manager;
    ISettings* settings;
    ISDPAgent* localSdpAgent;
    ISessionDescription* offer;
    ISDPOfferer* offerer;
    BSTR localUri;
    BSTR localUser;
    BSTR remoteUri;
    BSTR targetUri;
    BSTR remoteHost;
    BSTR user;
    BSTR password;
    BSTR realm;
    IMessageHeaders* headers;
};

/// One call as the host sees it: it drives an invite session, and reports that session's events.
///
/// Any thread may call its methods; the events come on the signalization thread. Its mutex is taken before the SIP
/// lock, and is never held while an object of the host is called or released. Each procedure has a file: OutgoingCall,
/// IncomingCall, OfferAnswer and CallRequests.
class SIPUserAgent final : public ComObject<ISIPUserAgent, ISDPAgent> {
public:
    /// Raises when there are too many calls.
    SIPUserAgent();

    /// Whether one more call may begin, which a 13th cannot.
    static bool HasRoomForCall();

    /// Announces what calls can do.
    static void InitInviteModule(sip::Endpoint& endpoint);

    /// The work of the gateway's factory method.
    static HRESULT PlaceCall(const OutgoingCall& call, ISDPAgent** remoteSdpAgent, ISIPUserAgent** agent);
    /// Takes a new INVITE, which has been authorised for that user, and sees that it is answered.
    static void ProcessInviteRequest(const sip::Message& invite, const std::string& user, IMediaGatewayCallback& mgc);

    HRESULT ChangeEarlyStatusUAS(long code, BSTR reason, IMessageHeaders* headers) override;
    HRESULT EndSession(long code, BSTR reason, IMessageHeaders* headers) override;
    HRESULT SendRefer(BSTR referTo, BSTR referredBy, IReferer* referer) override;
    HRESULT RedirectUsing302(BSTR contact) override;
    HRESULT SendInfo(BSTR body) override;
    HRESULT SendUpdateRequest() override;
    HRESULT SendByeRequest() override;
    HRESULT SetName(BSTR name) override;
    HRESULT Change(ISDPAgent* localSdpAgent, ISIPUAManager* manager) override;
    HRESULT Offer(ISessionDescription* offer, ISDPOfferer* offerer) override;

private:
    friend class AgentLink;
    friend class SDPOfferer;
    friend class SDPOfferTask;

    using Session = std::shared_ptr<sip::InviteSession>;

    /// One of the places of which the process has a limited number.
    struct CallSlot {
        CallSlot();
        CallSlot(const CallSlot&) = delete;
        ~CallSlot();
    };

    /// The host's side of the call.
    struct Handlers {
        Registered<ISIPUAManager> manager;
        Registered<ISDPAgent> localSdpAgent;
        ComPtr<ISettings> settings;
    };

    /// The host's offers that have no answer yet.
    struct Offers {
        /// More than one only while the event with an earlier answer is on its way.
        std::map<sip::OfferId, Registered<ISDPOfferer>> sent;
        ComPtr<SDPOfferTask> queued;
    };

    /// The addresses of an incoming call, as the host is shown them.
    struct Parties {
        std::string from;
        std::string to;
        std::string contact;
    };

    /// The source unit that some log texts name.
    static constexpr const char* kUnit = ".\\SIP-UA";

    /// A public method or an event, which also counts as a sign of life for the watchdog.
    template <class Body>
    static HRESULT Guarded(std::string_view name, std::string_view internalName, const Body& body,
                           std::source_location where = std::source_location::current()) {
        signalizationThread.Report(where);
        const HRESULT result = PublicMethod(name, internalName, body);
        signalizationThread.Report(where);
        return result;
    }
    template <class Body>
    static HRESULT Guarded(std::string_view name, const Body& body,
                           std::source_location where = std::source_location::current()) {
        return Guarded(name, std::string(name) + "Internal", body, where);
    }

    ~SIPUserAgent() override;
    void Dispose() override;

    // SIPUserAgent.cpp
    static void Mark(const char* function, std::source_location where = std::source_location::current());
    static std::string GetLocalContact(const std::string& remoteHost, const std::string& user = {});
    void Attach(Session session, const char* dialogKind, const char* function);
    void KeepHandlers(Handlers handlers);
    void LetGoOfHost();
    std::optional<std::string> GivenName() const;
    std::string Name() const { return GivenName().value_or(""); }
    Session GetSession() const;
    Session RequireSession() const;
    ComPtr<ISIPUAManager> Manager() const;
    ComPtr<ISDPAgent> LocalSdpAgent() const;
    void ProcessCallStateChanged(const sip::StateChange& change);
    void DetachSession();

    // OutgoingCall.cpp
    void CreateInviteSessionUAC(const OutgoingCall& call);
    static std::shared_ptr<sip::Dialog> CreateDialog(const OutgoingCall& call);

    // IncomingCall.cpp
    static Session CreateInviteSessionUAS(const std::shared_ptr<sip::Endpoint>& endpoint, const sip::Message& invite,
                                          Parties& parties);
    static ComPtr<SIPUserAgent> CreateCallee(const Session& session);
    static void PresentCall(ComPtr<SIPUserAgent> agent, const sip::Message& invite, const Parties& parties,
                            const std::string& user, IMediaGatewayCallback& mgc);

    // OfferAnswer.cpp
    HRESULT PresentOffer(ISDPAgent& localSdpAgent, const stack::sdp::Session& offer, const char* function);
    void ProcessRemoteOffer(const stack::sdp::Session& offer, bool& answerLater);
    void AnswerInternal(ISessionDescription* answer, long status, BSTR reason);
    void OfferInternal(ISessionDescription* offer, ISDPOfferer* offerer, bool fromQueuedTask);
    void SendQueuedOffer(SDPOfferTask& task);
    void ProcessMediaUpdated(stack::Status status, sip::OfferId offer, const stack::sdp::Session& remote);
    void ProcessInviteEnded(const sip::InviteOutcome& outcome);
    void ReleaseQueuedOffer();
    void DeliverAnswer(sip::OfferId offer, const stack::sdp::Session& answer);
    void DeliverRefusal(sip::OfferId offer, const sip::StatusLine& status);
    const void* PendingOfferer(sip::OfferId offer) const;
    Registered<ISDPOfferer> TakeOfferer(sip::OfferId offer);

    // CallRequests.cpp
    void SendRequest(const char* method, const char* contentType = "", std::string body = {});
    ComPtr<ISIPUAManager> RequireManager() const;
    void ProcessResponse(const sip::Message& response);
    void ProcessRequest(const std::shared_ptr<sip::IncomingRequest>& request);
    void ProcessInfo(const sip::IncomingRequest& request);

    const CallSlot slot_;
    LiveObject entry_;
    const std::shared_ptr<AgentLink> link_;

    mutable std::mutex mutex_;
    std::optional<std::string> name_;
    Session session_;  ///< Until the end of the call has been reported.
    std::unique_ptr<LiveObject> dialogEntry_;
    /// The host has ended the call, and hears no more of it.
    bool hostHasLeft_ = false;
    Handlers handlers_;
    Offers offers_;
};

}  // namespace zelmo

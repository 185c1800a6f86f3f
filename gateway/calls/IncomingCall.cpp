// The calls that come in, until the host answers, rejects or redirects them.
#include "common/DelayMeasure.h"
#include "gateway/MessageHeaders.h"
#include "gateway/RequestDispatch.h"
#include "gateway/calls/AgentLink.h"
#include "gateway/calls/HostText.h"
#include "services/Log.h"
#include "stack/Text.h"

namespace zelmo {
namespace {

constexpr const char* kIncomingFunction = "SIPUserAgent::ProcessInviteRequest";

/// With display name and angle brackets, without the tag.
std::string AddressOf(const sip::NameAddress& header) {
    return sip::NameAddress{header.displayName, header.uri, {}}.ToString();
}

}  // namespace

void SIPUserAgent::ProcessInviteRequest(const sip::Message& invite, const std::string& user,
                                        IMediaGatewayCallback& mgc) {
    const auto endpoint = Services().sipEndpoint.Require();
    if (Refuse(*endpoint, invite, sip::InviteSession::Verify(*endpoint, invite)))
        return;
    Session session;
    CatchException(kIncomingFunction, [&] {
        Parties parties;
        session = CreateInviteSessionUAS(endpoint, invite, parties);
        // A 100 Trying that cannot be sent is as good as lost, and no reason to refuse the call.
        session->Accept(invite);
        // The host hears of the call once the host names in its offer have been looked up, unless it is over by then.
        session->Post([session, agent = CreateCallee(session), invite, parties, user,
                       callback = ComPtr<IMediaGatewayCallback>(&mgc)]() mutable {
            if (session->State() == sip::InviteState::Disconnected) {
                Log(LogModule::General, LogLevel::Info, nullptr, "call from '%s' to '%s' ended before it was offered",
                    parties.from.c_str(), parties.to.c_str());
                return;
            }
            Guarded("MediaGateway::ProcessRXRequest", kIncomingFunction,
                    [&] { PresentCall(std::move(agent), invite, parties, user, *callback); });
        });
    });
    if (!session)
        endpoint->RespondStateless(invite, sip::kServerInternalError);
}

SIPUserAgent::Session SIPUserAgent::CreateInviteSessionUAS(const std::shared_ptr<sip::Endpoint>& endpoint,
                                                           const sip::Message& invite, Parties& parties) {
    const auto contact = invite.Contact();
    if (!contact)
        ThrowErrorIn(kIncomingFunction, "'Contact' header not found", kUnit);
    if (!stack::EqualsIgnoringCase(contact->uri.Scheme(), "sip"))
        Throw("invalid remote contact URI scheme");
    parties = {AddressOf(invite.From()), AddressOf(invite.To()), contact->uri.ToRequestUri()};
    const std::string localContact = GetLocalContact(contact->uri.Host());
    Log(LogModule::General, LogLevel::Debug, nullptr,
        "creating UAS dialog. remoteContact = '%s', from = '%s', to = '%s', local contact = '%s'. received from %s:%i",
        parties.contact.c_str(), parties.from.c_str(), parties.to.c_str(), localContact.c_str(),
        invite.Source().Host().c_str(), invite.Source().port);
    std::shared_ptr<sip::Dialog> dialog;
    CheckPjStatus(nullptr, sip::Dialog::CreateAsServer(endpoint, invite, localContact, dialog));
    return std::make_shared<sip::InviteSession>(dialog);
}

/// From here on the INVITE cannot be forgotten: an agent that goes away unanswered refuses it.
ComPtr<SIPUserAgent> SIPUserAgent::CreateCallee(const Session& session) {
    ComPtr<SIPUserAgent> agent;
    if (ExceptionPtr exception = Attempt([&] { agent = MakeCom<SIPUserAgent>(); })) {
        session->End(sip::kServiceUnavailable);
        Throw(std::move(exception));
    }
    agent->Attach(session, "UAS dialog", kIncomingFunction);
    return agent;
}

void SIPUserAgent::PresentCall(ComPtr<SIPUserAgent> agent, const sip::Message& invite, const Parties& parties,
                               const std::string& user, IMediaGatewayCallback& mgc) {
    const auto& [from, to, contact] = parties;
    const Session session = agent->GetSession();
    ComPtr<ISIPUAManager> manager;
    ComPtr<ISDPAgent> localSdpAgent;
    ComPtr<ISettings> settings;
    Bstr name;
    Trace(nullptr, "<< OnCreatedSession_UAS(%s, %s)", from.c_str(), to.c_str());
    const HRESULT result = mgc.OnCreatedSession_UAS(agent.Get(), agent.Get(), Bstr(from), Bstr(to), Bstr(contact),
                                                    ExportHeadersFromPJSIP(&invite).Get(), Bstr(user), manager.Put(),
                                                    localSdpAgent.Put(), settings.Put(), name.Put());
    if (name)
        agent->SetName(name);

    // The call is the host's only if the host has kept a reference.
    const auto link = agent->link_;
    agent.Reset();
    agent = link->Lock();
    if (!agent)
        return;
    if (result != S_OK)
        ThrowException("mgc->OnCreatedSession_UAS() failed: HRESULT = 0x%x", static_cast<unsigned>(result));
    Assert(manager, "uaManager != 0");
    Assert(settings, "settings != 0");
    agent->KeepHandlers(
        {{manager, "ISIPUAManager", kIncomingFunction}, {localSdpAgent, "ISDPAgent", kIncomingFunction}, settings});
    Log(LogModule::General, LogLevel::Info, nullptr, "received call %s from '%s' to '%s' (contact '%s')",
        agent->Name().c_str(), from.c_str(), to.c_str(), contact.c_str());
    if (!agent->GivenName()) {
        Log(LogModule::General, LogLevel::Warning, nullptr,
            "call from '%s' to '%s' has no name, so its manager hears of none of its states, not even of its end; "
            "give it one in OnCreatedSession_UAS or with SetName",
            from.c_str(), to.c_str());
    }

    const auto offer = session->RemoteOffer();
    if (!offer || !localSdpAgent)
        return;
    // A host that refuses the offer, or fails at it, refuses the call, which would otherwise ring for ever.
    const HRESULT offered = PublicMethod(kIncomingFunction, kIncomingFunction, [&] {
        CheckHResult(agent->PresentOffer(*localSdpAgent, *offer, kIncomingFunction), "hr");
    });
    if (FAILED(offered))
        session->Answer(sip::kNotAcceptableHere);
}

HRESULT SIPUserAgent::ChangeEarlyStatusUAS(long code, BSTR reason, IMessageHeaders* headers) {
    return Guarded("SIPUserAgent::ChangeEarlyStatusUAS", [&] {
        const std::string name = Name();
        const ScopedDelay delay(DelayLog(), "SIPUserAgent::ChangeEarlyStatusUASInternal", name.c_str(),
                                "sending invite session response (UAS)", 20, 20);
        Trace(nullptr, ">> SIPUserAgent::ChangeEarlyStatusUAS(%s, %li)", name.c_str(), code);
        const Session session = RequireSession();
        const std::string reasonText = ReadHostLine(reason, "reason");
        const sip::HeaderList headerList = ReadHostHeaders(headers);
        const auto lock = session->Lock();
        if (!session->HasInviteInProgress()) {
            Log(LogModule::General, LogLevel::Debug, nullptr,
                "inv->invite_tsx == 0 in SIPUserAgent::ChangeEarlyStatusUASInternal");
            return;
        }
        if (sip::IsStatusCode(code))
            session->SetCause(ReadHostCode(code));
        CheckPjStatus(nullptr, session->Answer(ReadHostCode(code), reasonText, std::nullopt, headerList));
    });
}

HRESULT SIPUserAgent::RedirectUsing302(BSTR contact) {
    return Guarded("SIPUserAgent::RedirectUsing302", [&] {
        const std::string name = Name();
        const ScopedDelay delay(DelayLog(), "SIPUserAgent::RedirectUsing302Internal", name.c_str(),
                                "redirecting call using 302 UAS response", 20, 20);
        RequireArgument(contact, "contact", "SIPUserAgent::RedirectUsing302");
        const std::string text = ReadHostLine(contact, "contact");
        Trace(nullptr, ">> SIPUserAgent::RedirectUsing302(%s) %s", text.c_str(), name.c_str());
        const Session session = RequireSession();
        const auto lock = session->Lock();
        const sip::InviteState state = session->State();
        Assert(session->IsCallee(), "inv->role == PJSIP_ROLE_UAS");
        Assert(state == sip::InviteState::Early || state == sip::InviteState::Incoming,
               "inv->state == PJSIP_INV_STATE_EARLY || inv->state == PJSIP_INV_STATE_INCOMING");
        const auto address = sip::NameAddress::ParseAddress(text);
        if (!address)
            ThrowException("cannot redirect call %s: invalid URI '%s'", name.c_str(), text.c_str());
        CheckPjStatus(nullptr, session->End(sip::kMovedTemporarily, {}, {{"Contact", address->ToString()}}));
    });
}

}  // namespace zelmo

// The calls that the host places.
#include "common/DelayMeasure.h"
#include "gateway/calls/HostText.h"
#include "gateway/calls/SIPUserAgent.h"
#include "services/Log.h"
#include "services/SessionDescription.h"

namespace zelmo {
namespace {

constexpr const char* kOutgoingFunction = "SIPUserAgent::CreateInviteSessionUAC";

void TraceCall(const OutgoingCall& call) {
    const std::string name = WideToAnsi(call.name);
    const std::string target = WideToAnsi(call.targetUri);
    if (Bstr text; call.offer && !FAILED(call.offer->GetText(text.Put())) && text) {
        Trace(nullptr, ">> CreateInviteSessionUAC(%s, targetURI = '%s', localUser = '%s') SDP offer:\r\n%s",
              name.c_str(), target.c_str(), WideToAnsi(call.localUser).c_str(), text.Narrow().c_str());
    } else {
        Trace(nullptr, ">> CreateInviteSessionUAC(%s, %s) no SDP offer", name.c_str(), target.c_str());
    }
}

void RequireArguments(const OutgoingCall& call) {
    RequireArgument(call.name, "name", kOutgoingFunction);
    RequireArgument(call.manager, "manager", kOutgoingFunction);
    RequireArgument(call.settings, "settings", kOutgoingFunction);
    RequireArgument(call.remoteUri, "remoteUri", kOutgoingFunction);
    RequireArgument(call.targetUri, "targetUri", kOutgoingFunction);
    RequireArgument(call.remoteHost, "remoteHost", kOutgoingFunction);
    Assert(!call.offer || call.offerer, "offerer != 0");
}

}  // namespace

HRESULT SIPUserAgent::PlaceCall(const OutgoingCall& call, ISDPAgent** remoteSdpAgent, ISIPUserAgent** agent) {
    TraceCall(call);
    RequireArgument(remoteSdpAgent, "remoteSdpAgent", kOutgoingFunction);
    RequireArgument(agent, "agent", kOutgoingFunction);
    auto caller = MakeCom<SIPUserAgent>();
    if (const ExceptionPtr exception = Attempt([&] { caller->CreateInviteSessionUAC(call); })) {
        LogException(*exception, "cannot create UAC invite session");
        caller.Reset();
        Trace(nullptr, "<< CreateInviteSessionUAC() returns E_FAIL");
        return E_FAIL;
    }
    *remoteSdpAgent = caller.As<ISDPAgent>().Detach();
    *agent = caller.Detach();
    return S_OK;
}

void SIPUserAgent::CreateInviteSessionUAC(const OutgoingCall& call) {
    RequireArguments(call);
    const std::string name = ReadHostText(call.name, "name");
    const ScopedDelay delay(DelayLog(), kOutgoingFunction, name.c_str(), "creating invite session (UAC)", 20, 40);
    Mark(kOutgoingFunction);
    const auto session = std::make_shared<sip::InviteSession>(CreateDialog(call));
    std::optional<stack::sdp::Session> offer;
    if (call.offer)
        offer = ParseSessionDescription(call.offer);
    const sip::HeaderList headers = ReadHostHeaders(call.headers);

    // Everything is in place before the INVITE leaves, since the signalization thread may have a response at once.
    name_ = name;
    entry_.Rename(name);
    if (offer)
        offers_.sent[session->NextOffer()] = {call.offerer, "ISDPOfferer", kOutgoingFunction};
    Attach(session, "UAC dialog", kOutgoingFunction);
    KeepHandlers({{call.manager, "ISIPUAManager", kOutgoingFunction},
                  {call.localSdpAgent, "ISDPAgent", kOutgoingFunction},
                  call.settings});
    CheckPjStatus("cannot send INVITE request", session->Call(offer, headers));
}

std::shared_ptr<sip::Dialog> SIPUserAgent::CreateDialog(const OutgoingCall& call) {
    const auto endpoint = Services().sipEndpoint.Require();
    sip::Dialog::Addresses addresses;
    addresses.localContact =
        GetLocalContact(ReadHostLine(call.remoteHost, "remote host"), ReadHostLine(call.localUser, "local user"));
    Mark(kOutgoingFunction);
    addresses.remote = ReadHostLine(call.remoteUri, "remote URI", kLongestHostUri);
    addresses.target = ReadHostLine(call.targetUri, "target URI", kLongestHostUri);
    addresses.local = ReadHostLine(call.localUri, "local URI", kLongestHostUri);
    Mark(kOutgoingFunction);
    Log(LogModule::General, LogLevel::Debug, nullptr,
        "creating UAC dialog for call %s (localURI = '%s', localContact = '%s' remoteURI = '%s' targetURI = '%s')",
        WideToAnsi(call.name).c_str(), addresses.local.c_str(), addresses.localContact.c_str(),
        addresses.remote.c_str(), addresses.target.c_str());
    if (addresses.local.empty())
        addresses.local = addresses.localContact;

    std::shared_ptr<sip::Dialog> dialog;
    CheckPjStatus("unable to create UAC dialog", sip::Dialog::CreateAsClient(endpoint, addresses, dialog));
    if (call.user && call.password) {
        dialog->SetCredential({call.realm ? ReadHostLine(call.realm, "realm") : sip::Credential::kAnyRealm,
                               ReadHostLine(call.user, "user name"), ReadHostText(call.password, "password")});
    }
    return dialog;
}

}  // namespace zelmo

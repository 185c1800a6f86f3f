// The agent's life: its making, what it holds of the host, its state reports and its end.
#include "gateway/calls/SIPUserAgent.h"

#include "common/DelayMeasure.h"
#include "common/Format.h"
#include "gateway/MessageHeaders.h"
#include "gateway/calls/HostText.h"
#include "gateway/calls/SDPOfferTask.h"
#include "services/Log.h"
#include "services/PublicAddress.h"

namespace zelmo {
namespace {

constexpr int kMostCalls = 12;

std::atomic<int> liveAgents{0};

}  // namespace

SIPUserAgent::CallSlot::CallSlot() {
    int count = liveAgents;
    do {
        if (count >= kMostCalls)
            Throw("max number of calls");
    } while (!liveAgents.compare_exchange_weak(count, count + 1));
}

SIPUserAgent::CallSlot::~CallSlot() {
    ++Services().callsProcessed;
    --liveAgents;
}

bool SIPUserAgent::HasRoomForCall() {
    return liveAgents < kMostCalls;
}

SIPUserAgent::SIPUserAgent()
    : ComObject("SIPUserAgent"),
      entry_(this, "SIP-UA", "SIPUserAgent::SIPUserAgent"),
      link_(std::make_shared<AgentLink>(this)) {}

SIPUserAgent::~SIPUserAgent() = default;

void SIPUserAgent::Dispose() {
    link_->Clear();
    Guarded("SIPUserAgent::dtor", "SIPUserAgent::dtor2", [&] {
        Trace(nullptr, ">> SIPUserAgent::~SIPUserAgent(%s)", Name().c_str());
        // The call goes on, but nobody is left to answer an INVITE that is still waiting.
        if (session_)
            session_->Answer(sip::kServerInternalError);
        LetGoOfHost();
    });
    delete this;
}

void SIPUserAgent::InitInviteModule(sip::Endpoint& endpoint) {
    sip::InviteSession::AddCapabilities(endpoint);
}

HRESULT SIPUserAgent::EndSession(long code, BSTR reason, IMessageHeaders* headers) {
    return Guarded("SIPUserAgent::EndSession", [&] {
        const std::string name = Name();
        const ScopedDelay delay(DelayLog(), "SIPUserAgent::EndSessionInternal", name.c_str(), "ending invite session",
                                20, 20);
        const std::string reasonText = ReadHostLine(reason, "reason");
        const sip::HeaderList headerList = ReadHostHeaders(headers);
        LetGoOfHost();
        Trace(nullptr, ">> SIPUserAgent::EndSession(%s, %li)", name.c_str(), code);
        CheckPjStatus(nullptr, RequireSession()->End(ReadHostCode(code), reasonText, headerList));
    });
}

HRESULT SIPUserAgent::SetName(BSTR name) {
    constexpr const char* kFunction = "SIPUserAgent::SetName";
    return Guarded(kFunction, kFunction, [&] {
        RequireArgument(name, "name", kFunction);
        const std::string text = ReadHostText(name, "name");
        const std::lock_guard lock(mutex_);
        name_ = text;
        entry_.Rename(text);
    });
}

HRESULT SIPUserAgent::Change(ISDPAgent* localSdpAgent, ISIPUAManager* manager) {
    constexpr const char* kFunction = "SIPUserAgent::Change";
    return Guarded(kFunction, kFunction, [&] {
        RequireArgument(localSdpAgent, "localSdpAgent", kFunction);
        RequireArgument(manager, "manager", kFunction);
        Handlers handlers{{manager, "ISIPUAManager", kFunction}, {localSdpAgent, "ISDPAgent", kFunction}, nullptr};
        {
            const std::lock_guard lock(mutex_);
            handlers.settings = handlers_.settings;
        }
        KeepHandlers(std::move(handlers));
    });
}

void SIPUserAgent::Mark(const char* function, std::source_location where) {
    ErrorLog()->Write(FormatString("@%s (%s line %i)", function, kUnit, where.line()), LogLevel::Verbose);
}

std::string SIPUserAgent::GetLocalContact(const std::string& remoteHost, const std::string& user) {
    Mark("GetLocalContact");
    const std::string address = GetPublicAddress(remoteHost.c_str()).value();
    const int port = Services().sipPort;
    std::string contact =
        user.empty() ? FormatString("sip:%s:%i", address, port) : FormatString("sip:%s@%s:%i", user, address, port);
    if (contact.size() > kLongestHostUri)
        ThrowException("local contact is longer than %zu characters", kLongestHostUri);
    Mark("GetLocalContact");
    return contact;
}

void SIPUserAgent::Attach(Session session, const char* dialogKind, const char* function) {
    session->SetListener(link_);
    const std::lock_guard lock(mutex_);
    dialogEntry_ = std::make_unique<LiveObject>(session->GetDialog().get(), dialogKind, function);
    session_ = std::move(session);
}

/// The former ones, or these if the call is over, are released once the lock has been.
void SIPUserAgent::KeepHandlers(Handlers handlers) {
    const std::lock_guard lock(mutex_);
    if (session_ && !hostHasLeft_)
        std::swap(handlers_, handlers);
}

void SIPUserAgent::LetGoOfHost() {
    Handlers handlers;
    Offers offers;
    const std::lock_guard lock(mutex_);
    hostHasLeft_ = true;
    std::swap(handlers, handlers_);
    std::swap(offers, offers_);
    dialogEntry_.reset();
}

void SIPUserAgent::DetachSession() {
    {
        const std::lock_guard lock(mutex_);
        session_.reset();
    }
    LetGoOfHost();
}

std::optional<std::string> SIPUserAgent::GivenName() const {
    const std::lock_guard lock(mutex_);
    return name_;
}

SIPUserAgent::Session SIPUserAgent::GetSession() const {
    const std::lock_guard lock(mutex_);
    return session_;
}

SIPUserAgent::Session SIPUserAgent::RequireSession() const {
    Session session = GetSession();
    Assert(session && session->State() != sip::InviteState::Disconnected, "inv != 0");
    return session;
}

ComPtr<ISIPUAManager> SIPUserAgent::Manager() const {
    const std::lock_guard lock(mutex_);
    return handlers_.manager.Get();
}

ComPtr<ISDPAgent> SIPUserAgent::LocalSdpAgent() const {
    const std::lock_guard lock(mutex_);
    return handlers_.localSdpAgent.Get();
}

void SIPUserAgent::ProcessCallStateChanged(const sip::StateChange& change) {
    const auto givenName = GivenName();
    if (!givenName)
        return;
    const char* name = givenName->c_str();
    const char* state = NameOf(change.state);
    Log(LogModule::General, LogLevel::Debug, name, ">> SIPUserAgent::ProcessCallStateChanged(state = %s)", state);
    const auto manager = Manager();
    if (!manager)
        return;

    const auto& [code, reason] = change.status;
    const std::string contact = change.remoteContact ? change.remoteContact->ToRequestUri() : "";
    ComPtr<IMessageHeaders> headers;
    if (change.response)
        headers = ExportHeadersFromPJSIP(&*change.response);
    if (change.state == sip::InviteState::Disconnected) {
        Trace(nullptr, "<< ISIPUserAgentManager::OnStateChanged(%s, %s, %u, '%s', '%s')", name, state, code,
              reason.c_str(), contact.c_str());
    } else {
        Trace(nullptr, "<< ISIPUserAgentManager::OnStateChanged(%s, %s)", name, state);
    }
    const bool hasReason = !reason.empty() || change.state == sip::InviteState::Early;
    manager->OnStateChanged(static_cast<CallState>(change.state), code, hasReason ? Bstr(reason) : Bstr(),
                            contact.empty() ? Bstr() : Bstr(contact), headers.Get());
}

}  // namespace zelmo

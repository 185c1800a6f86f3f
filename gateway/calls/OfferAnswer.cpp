// Offers and answers between the host and the remote party.
#include "common/DelayMeasure.h"
#include "common/Format.h"
#include "gateway/calls/HostText.h"
#include "gateway/calls/SDPOfferTask.h"
#include "gateway/calls/SDPOfferer.h"
#include "services/Log.h"
#include "services/SessionDescription.h"
#include "services/SignalizationTasks.h"

namespace zelmo {
namespace {

/// For the trace. A description that cannot be read fails later, when it is parsed.
std::string TextOf(ISessionDescription& description) {
    Bstr text;
    description.GetText(text.Put());
    return text.Narrow();
}

/// Why an answer can no longer be sent; null when it can.
const char* ObstacleToAnswer(const sip::InviteSession* session) {
    if (!session)
        return "call invite session is destroyed on SDP answer";
    if (session->State() == sip::InviteState::Disconnected)
        return "call invite session is disconnected on SDP answer";
    return session->HasInviteInProgress() ? nullptr : "call invite transaction does not exist on SDP answer";
}

/// A challenge that could not be met, or silence. Neither says anything about the offer.
bool IsNoVerdict(const sip::InviteOutcome& outcome) {
    const int code = outcome.status.code;
    return sip::IsChallenge(code) ||
           (code == sip::kRequestTimeout && outcome.state == sip::InviteOutcome::State::Terminated);
}

}  // namespace

HRESULT SIPUserAgent::PresentOffer(ISDPAgent& localSdpAgent, const stack::sdp::Session& offer, const char* function) {
    const std::string name = Name();
    const DelayMeasure tracing(DelayLog(), function);
    const ComPtr<ISessionDescription> description = CreateSessionDescriptionFromSdp(offer);
    Trace(name.c_str(), "<< ISDPAgent::Offer()\r\n%s", TextOf(*description).c_str());
    CheckDelay(name.c_str(), "writing to SDP offer to log", 20, 20, tracing);
    const ScopedDelay delay(DelayLog(), function, name.c_str(), "executing local sdp agent Offer() procedure", 200,
                            300);
    return localSdpAgent.Offer(description.Get(), MakeCom<SDPOfferer>(link_).Get());
}

void SIPUserAgent::ProcessRemoteOffer(const stack::sdp::Session& offer, bool& answerLater) {
    if (const auto localSdpAgent = LocalSdpAgent()) {
        CheckHResult(PresentOffer(*localSdpAgent, offer, "SIPUserAgent::ProcessRemoteOffer"), "hr");
        answerLater = true;
    }
}

void SIPUserAgent::AnswerInternal(ISessionDescription* answer, long status, BSTR reason) {
    constexpr const char* kFunction = "SIPUserAgent::AnswerInternal";
    const std::string name = Name();
    if (answer)
        Trace(name.c_str(), ">> ISDPAgent::Answer()\r\n%s", TextOf(*answer).c_str());
    else
        Trace(name.c_str(), ">> ISDPAgent::Answer(status = %li)", status);
    const Session session = GetSession();
    const auto isTooLate = [&] {
        const char* obstacle = ObstacleToAnswer(session.get());
        if (obstacle)
            Log(LogModule::General, LogLevel::Debug, name.c_str(), "%s", obstacle);
        return obstacle != nullptr;
    };
    if (isTooLate())
        return;

    const DelayMeasure importing(DelayLog(), kFunction);
    std::optional<stack::sdp::Session> sdp;
    if (answer)
        sdp = ParseSessionDescription(answer);
    CheckDelay(name.c_str(), "importing SDP answer from CLR", 30, 40, importing);

    const DelayMeasure creating(DelayLog(), kFunction);
    const std::string reasonText = ReadHostLine(reason, "reason");
    const auto lock = session->Lock();
    // A CANCEL may have come while the answer was being read.
    if (isTooLate())
        return;
    const int code = status == 0 ? session->Cause() : ReadHostCode(status);
    CheckDelay(name.c_str(), "creating SDP answer", 100, 120, creating);
    const ScopedDelay sending(DelayLog(), kFunction, name.c_str(), "sending SDP answer", 100, 120);
    CheckPjStatus(nullptr, session->Answer(code, reasonText, sdp));
}

HRESULT SIPUserAgent::Offer(ISessionDescription* offer, ISDPOfferer* offerer) {
    return Guarded("SIPUserAgent::Offer", [&] {
        RequireArgument(offer, "offer", "SIPUserAgent::OfferInternal");
        RequireArgument(offerer, "offerer", "SIPUserAgent::OfferInternal");
        OfferInternal(offer, offerer, false);
    });
}

void SIPUserAgent::OfferInternal(ISessionDescription* offer, ISDPOfferer* offerer, bool fromQueuedTask) {
    constexpr const char* kFunction = "SIPUserAgent::OfferInternal";
    const std::string name = Name();
    if (!fromQueuedTask)
        Trace(name.c_str(), ">> ISDPAgent::Offer()\r\n%s", TextOf(*offer).c_str());
    const Session session = RequireSession();
    const ScopedDelay delay(DelayLog(), kFunction, name.c_str(), "sending SDP offer", 100, 120);
    const stack::sdp::Session sdp = ParseSessionDescription(offer);
    // The host's objects are taken hold of, and if need be released, outside the locks.
    auto task = MakeCom<SDPOfferTask>(offerer, offer, link_);
    Registered<ISDPOfferer> pending(offerer, "ISDPOfferer", kFunction);

    const std::lock_guard lock(mutex_);
    const auto sipLock = session->Lock();
    Assert(!hostHasLeft_, "inv != 0");
    if (!session->HasInviteInProgress()) {
        const sip::OfferId id = session->NextOffer();
        CheckPjStatus(nullptr, session->Reinvite(sdp));
        offers_.sent[id] = std::move(pending);
        return;
    }
    if (offers_.queued || fromQueuedTask)
        ThrowException("cannot make SDP offer to %s: there is another pending offer", name.c_str());
    Log(LogModule::General, LogLevel::Debug, nullptr,
        "enqueued send SDP offer to %s: INVITE transaction not terminated", name.c_str());
    offers_.queued = std::move(task);
}

void SIPUserAgent::SendQueuedOffer(SDPOfferTask& task) {
    ComPtr<SDPOfferTask> queued;
    {
        const std::lock_guard lock(mutex_);
        if (offers_.queued.Get() != &task)
            return;
        queued = std::move(offers_.queued);
    }
    OfferInternal(task.Offer(), task.Offerer(), true);
}

void SIPUserAgent::ProcessMediaUpdated(stack::Status status, sip::OfferId offer, const stack::sdp::Session& remote) {
    const void* offerer = PendingOfferer(offer);
    Log(LogModule::General, LogLevel::Debug, Name().c_str(),
        ">> SIPUserAgent::ProcessMediaUpdated() status = %i, localOfferer = %lx", stack::ToNumber(status),
        AddressOf(offerer));
    if (!offerer)
        return;
    CheckPjStatus(nullptr, status);
    DeliverAnswer(offer, remote);
}

void SIPUserAgent::ProcessInviteEnded(const sip::InviteOutcome& outcome) {
    Log(LogModule::General, LogLevel::Debug, Name().c_str(),
        ">> SIPUserAgent::ProcessTransactionStateChanged() method = INVITE, status = %i, state = %s, localOfferer = "
        "%lx",
        outcome.status.code, NameOf(outcome.state), AddressOf(PendingOfferer(outcome.offer)));
    if (IsNoVerdict(outcome)) {
        // The offerer is let go untold.
        TakeOfferer(outcome.offer);
    } else if (sip::IsFailure(outcome.status.code)) {
        DeliverRefusal(outcome.offer, outcome.status);
        return;
    } else if (outcome.activeRemote) {
        // An offerer that is still pending has had no usable answer, so the session stays as it was.
        DeliverAnswer(outcome.offer, *outcome.activeRemote);
    } else {
        DeliverRefusal(outcome.offer, sip::StatusLine::Of(sip::kNotAcceptableHere));
    }
    ReleaseQueuedOffer();
}

void SIPUserAgent::ReleaseQueuedOffer() {
    ComPtr<SDPOfferTask> task;
    {
        const std::lock_guard lock(mutex_);
        if (!offers_.queued || session_->HasInviteInProgress())
            return;
        task = offers_.queued;
    }
    Log(LogModule::General, LogLevel::Debug, nullptr,
        "invite transaction terminated for %s, now we can send SDP offer..", Name().c_str());
    EnqueueTask(std::move(task));
}

void SIPUserAgent::DeliverAnswer(sip::OfferId offer, const stack::sdp::Session& answer) {
    const auto offerer = TakeOfferer(offer);
    if (!offerer.Get())
        return;
    const ComPtr<ISessionDescription> description = CreateSessionDescriptionFromSdp(answer);
    Trace(nullptr, "<< ISDPOfferer::Answer() %s\r\n%s", Name().c_str(), TextOf(*description).c_str());
    offerer.Get()->Answer(this, description.Get(), sip::kOk, nullptr);
}

void SIPUserAgent::DeliverRefusal(sip::OfferId offer, const sip::StatusLine& status) {
    const auto offerer = TakeOfferer(offer);
    if (!offerer.Get())
        return;
    Trace(nullptr, "<< ISDPAgent::Answer() %s status = %i (%s)", Name().c_str(), status.code, status.reason.c_str());
    offerer.Get()->Answer(this, nullptr, status.code, Bstr(status.reason));
}

const void* SIPUserAgent::PendingOfferer(sip::OfferId offer) const {
    const std::lock_guard lock(mutex_);
    const auto found = offers_.sent.find(offer);
    return found == offers_.sent.end() ? nullptr : found->second.Get().Get();
}

Registered<ISDPOfferer> SIPUserAgent::TakeOfferer(sip::OfferId offer) {
    const std::lock_guard lock(mutex_);
    auto entry = offers_.sent.extract(offer);
    return entry ? std::move(entry.mapped()) : Registered<ISDPOfferer>();
}

}  // namespace zelmo

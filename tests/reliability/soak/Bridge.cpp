#include "tests/reliability/soak/Bridge.h"

namespace zelmo::test {
namespace {

ComPtr<ISessionDescription> LocalSdpOf(ILocalRTPTerm& term) {
    ComPtr<ISessionDescription> description;
    Require(term.GetMediaSessionDescription(description.Put()), "GetMediaSessionDescription");
    return description;
}

}  // namespace

template <class... Arguments>
auto Bridge::Handler(void (Bridge::*method)(Arguments...)) {
    return [method, weak = weak_from_this()](Arguments... arguments) {
        if (const auto bridge = weak.lock())
            (*bridge.*method)(arguments...);
        return S_OK;
    };
}

HRESULT Bridge::Take(const IncomingCall& incoming) {
    caller_->onOffer = Handler(&Bridge::CallCallee);
    caller_->onState = Handler(&Bridge::OnCallerState);
    callee_->onAnswer = Handler(&Bridge::AnswerCaller);
    callee_->onState = Handler(&Bridge::OnCalleeState);
    return caller_->Take(host_, incoming);
}

void Bridge::CallCallee(ISessionDescription* offer, ISDPOfferer*) {
    // The caller may ring again before the thread that hung up on it has released the agent.
    if (!lines_.try_acquire_for(20s))
        throw std::runtime_error("no line is free");
    Require(host_->CreateLocalRTPTermOnRemoteSDPOffer(Bstr("caller"), host_.settings.Get(), nullptr, offer,
                                                      MediaDirection::SendReceive, 0, 0, plan_.callerPayloadType,
                                                      PayloadType::None, callerRtp_.Put()),
            "CreateLocalRTPTermOnRemoteSDPOffer");
    Require(
        host_->BeginCreateLocalRTPTermOnLocalSDPOffer(Bstr("callee"), host_.settings.Get(), nullptr, Bstr("127.0.0.3"),
                                                      plan_.calleePayloadType, PayloadType::None, calleeRtp_.Put()),
        "BeginCreateLocalRTPTermOnLocalSDPOffer");
    Keep(callerRtp_.As<ILocalMediaTerm>());
    Keep(calleeRtp_.As<ILocalMediaTerm>());
    const Dial dial{.target = std::string("sip:callee@127.0.0.3:") + kCalleePort, .offer = LocalSdpOf(*calleeRtp_)};
    Require(callee_->Place(host_, dial), "CreateInviteSessionUAC");
}

void Bridge::AnswerCaller(ISessionDescription* calleesAnswer) {
    const auto calleeRtp = std::move(calleeRtp_);
    Require(calleeRtp->SetRemoteSDP(calleesAnswer, MediaDirection::SendReceive, 0, 0), "SetRemoteSDP");
    Connect(callerRtp_, calleeRtp);
    Connect(calleeRtp, callerRtp_);
    Connect(calleeRtp, Keep(MakeRecorder(host_, plan_.recordingPath)));
    Require(caller_->SendAnswer(TextOf(LocalSdpOf(*callerRtp_).Get())), "Answer");
}

void Bridge::OnCallerState(CallState state, BSTR, IMessageHeaders*) {
    if (state == CallState::Confirmed)
        PlayPrompt();
    if (state == CallState::Disconnected)
        End(caller_.Get());
}

void Bridge::OnCalleeState(CallState state, BSTR, IMessageHeaders*) {
    if (state == CallState::Disconnected)
        End(callee_.Get());
}

void Bridge::PlayPrompt() {
    const auto events = MakeCom<PlayerEvents>();
    events->onEndOfFile = Handler(&Bridge::OnEndOfPrompt);
    // So that the prompt cannot end before the player is kept.
    Require(host_->LockMedia(Bstr("prompt")), "LockMedia");
    Connect(Keep(MakeMemoryPlayer(host_, plan_.prompt, *events)), std::exchange(callerRtp_, nullptr));
    Require(host_->UnlockMedia(Bstr("prompt")), "UnlockMedia");
}

void Bridge::OnEndOfPrompt() {
    if (plan_.ending == Ending::ByCaller || plan_.ending == Ending::ByCallee) {
        (plan_.ending == Ending::ByCaller ? caller_ : callee_)->Agent()->SendInfo(Bstr("Signal=#"));
        return;
    }
    if (plan_.ending == Ending::FromMediaCallback)
        EndCalls();
    needsHostThread_ = true;
}

bool Bridge::Tend() {
    if (needsHostThread_.exchange(false)) {
        if (plan_.ending == Ending::FromHostThread)
            EndCalls();
        DestroyTerms();
    }
    return hasEnded_;
}

void Bridge::End(const TestCall* hasHungUp) {
    EndCalls(hasHungUp);
    DestroyTerms();
}

/// The callee first, so that there is room for the caller's next call by the time that it hears of the end.
void Bridge::EndCalls(const TestCall* hasHungUp) {
    for (TestCall* call : {callee_.Get(), caller_.Get()}) {
        if (call == hasHungUp)
            call->ReleaseAgent();
        call->Leave();
    }
    lines_.release();
}

void Bridge::DestroyTerms() {
    for (auto& term : Terms())
        Finish(term);
    std::vector<ComPtr<ILocalMediaTerm>> released;
    const std::lock_guard lock(mutex_);
    released.swap(terms_);
    hasEnded_ = true;
}

std::vector<ComPtr<ILocalMediaTerm>> Bridge::Terms() {
    const std::lock_guard lock(mutex_);
    return terms_;
}

ComPtr<ILocalMediaTerm> Bridge::Keep(ComPtr<ILocalMediaTerm> term) {
    const std::lock_guard lock(mutex_);
    return terms_.emplace_back(std::move(term));
}

}  // namespace zelmo::test

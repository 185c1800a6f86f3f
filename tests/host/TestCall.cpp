#include "tests/host/TestCall.h"

#include <cstdlib>
#include <stdexcept>

namespace zelmo::test {
namespace {

struct HostDescription : Implements<ISessionDescription> {
    HRESULT GetText(BSTR* copy) override {
        *copy = Bstr(text).Detach();
        return S_OK;
    }

    std::string text;
};

struct HostHeaders : Implements<IMessageHeaders> {
    HRESULT get_Count(long* count) override {
        *count = static_cast<long>(headers.size());
        return S_OK;
    }

    HRESULT GetHeader(long index, BSTR* name, BSTR* value) override {
        *name = Bstr(headers.at(index).first).Detach();
        *value = Bstr(headers.at(index).second).Detach();
        return S_OK;
    }

    std::vector<std::pair<std::string, std::string>> headers;
};

Bstr NullIfEmpty(const std::string& text) {
    return text.empty() ? Bstr() : Bstr(text);
}

std::string StatusText(long code, BSTR reason) {
    return std::to_string(code) + (reason ? ' ' + WideToAnsi(reason) : "");
}

std::string AudioPortOf(ISessionDescription* description) {
    const std::string text = TextOf(description);
    const std::string opening = "m=audio ";
    const size_t line = text.find(opening);
    return line == std::string::npos ? "none" : std::to_string(std::strtol(&text[line + opening.size()], nullptr, 10));
}

}  // namespace

ComPtr<ISessionDescription> DescriptionOf(const std::string& text) {
    const auto description = MakeCom<HostDescription>();
    description->text = text;
    return description;
}

ComPtr<IMessageHeaders> HeadersOf(std::vector<std::pair<std::string, std::string>> headers) {
    const auto list = MakeCom<HostHeaders>();
    list->headers = std::move(headers);
    return list;
}

std::string TextOf(ISessionDescription* description) {
    Bstr text;
    if (description)
        description->GetText(text.Put());
    return text.Narrow();
}

std::vector<std::string> LinesOf(IMessageHeaders* headers) {
    long count = 0;
    if (headers)
        headers->get_Count(&count);
    std::vector<std::string> lines;
    for (long index = 0; index < count; ++index) {
        Bstr name;
        Bstr value;
        headers->GetHeader(index, name.Put(), value.Put());
        lines.push_back(name.Narrow() + ": " + value.Narrow());
    }
    return lines;
}

/// What was held before is released outside the lock.
template <class T>
void TestCall::Keep(ComPtr<T>& member, std::type_identity_t<ComPtr<T>> object) {
    const std::lock_guard lock(mutex_);
    std::swap(member, object);
}

HRESULT TestCall::Place(TestHost& host, const Dial& dial) {
    // An event that overtakes the result waits here for the agent.
    const std::lock_guard lock(mutex_);
    ComPtr<ISDPAgent> remoteSdpAgent;
    return host->CreateInviteSessionUAC(
        Bstr("outgoing"), this, host.settings.Get(), this, dial.offer.Get(), dial.hasOfferer ? this : nullptr,
        NullIfEmpty(dial.localUri), NullIfEmpty(dial.localUser), Bstr(dial.target), Bstr(dial.target),
        Bstr("127.0.0.3"), NullIfEmpty(dial.user), NullIfEmpty(dial.password), NullIfEmpty(dial.realm),
        dial.headers.Get(), remoteSdpAgent.Put(), agent_.Put());
}

HRESULT TestCall::Take(TestHost& host, const IncomingCall& call) {
    Keep(agent_, call.agent);
    *call.manager = ComPtr<ISIPUAManager>(this).Detach();
    *call.localSdpAgent = ComPtr<ISDPAgent>(this).Detach();
    *call.settings = ComPtr<ISettings>(host.settings).Detach();
    *call.name = Bstr("incoming").Detach();
    return S_OK;
}

ComPtr<ISIPUserAgent> TestCall::Agent() {
    const std::lock_guard lock(mutex_);
    return agent_;
}

HRESULT TestCall::SendOffer(const std::string& sdp) {
    return Agent().As<ISDPAgent>()->Offer(DescriptionOf(sdp).Get(), this);
}

HRESULT TestCall::SendAnswer(const std::string& sdp, long status, const char* reason) {
    std::unique_lock lock(mutex_);
    const auto offerer = offerer_;
    lock.unlock();
    return offerer->Answer(this, sdp.empty() ? nullptr : DescriptionOf(sdp).Get(), status,
                           reason ? Bstr(reason) : Bstr());
}

void TestCall::ReleaseAgent() {
    Keep(agent_, nullptr);
}

void TestCall::Leave() {
    constexpr long kDecline = 603;
    if (const auto agent = Agent())
        agent->EndSession(kDecline, nullptr, nullptr);
    ReleaseAgent();
    Keep(offerer_, nullptr);
}

std::string TestCall::Next() {
    std::string event = "nothing";
    (void)WaitUntil([&] {
        const std::lock_guard lock(mutex_);
        if (events_.empty())
            return false;
        event = events_.front();
        events_.pop_front();
        return true;
    });
    return event;
}

bool TestCall::WaitFor(const std::string& start) {
    for (std::string event = Next(); event != "nothing"; event = Next()) {
        if (event.starts_with(start))
            return true;
    }
    return false;
}

std::vector<std::string> TestCall::Events() {
    const std::lock_guard lock(mutex_);
    const auto events = std::exchange(events_, {});
    return {events.begin(), events.end()};
}

HRESULT TestCall::OnStateChanged(CallState state, long code, BSTR reason, BSTR contact, IMessageHeaders* headers) {
    constexpr const char* kNames[] = {"Null",       "Calling",   "Incoming",    "Early",
                                      "Connecting", "Confirmed", "Disconnected"};
    Record(kNames[static_cast<int>(state)] + (' ' + StatusText(code, reason)));
    if (onState)
        onState(state, contact, headers);
    return S_OK;
}

HRESULT TestCall::OnReceivedInfo(BSTR body) {
    return Record("info " + WideToAnsi(body));
}

HRESULT TestCall::OnReceivedUpdate() {
    return Record("update");
}

HRESULT TestCall::OnUpdateTransactionEnded(long status, BSTR reason) {
    return Record("updated " + StatusText(status, reason));
}

HRESULT TestCall::OnReceivedRefer(BSTR referTo, BSTR referredBy, IReferee* referee) {
    Record("refer " + WideToAnsi(referTo) + (referredBy ? " by " + WideToAnsi(referredBy) : ""));
    return onRefer ? onRefer(referee) : S_OK;
}

HRESULT TestCall::Offer(ISessionDescription* offer, ISDPOfferer* offerer) {
    Keep(offerer_, offerer);
    Record("offer " + AudioPortOf(offer));
    return onOffer ? onOffer(offer, offerer) : S_OK;
}

HRESULT TestCall::Answer(ISDPAgent*, ISessionDescription* answer, long status, BSTR reason) {
    Record("answer " + StatusText(status, reason) + (answer ? ' ' + AudioPortOf(answer) : ""));
    if (onAnswer)
        onAnswer(answer);
    return S_OK;
}

HRESULT TestCall::OnNotify(SubscriptionState state, long code, BSTR reason) {
    return Record("notify " + std::to_string(static_cast<int>(state)) + ' ' + StatusText(code, reason));
}

HRESULT TestCall::OnReferTransactionStateChanged(long code, BSTR reason) {
    return Record("referred " + StatusText(code, reason));
}

HRESULT TestCall::Record(std::string event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    return S_OK;
}

CallHost::CallHost() {
    log->onIncomingCall = [this](const IncomingCall& incoming) {
        const auto call = NewCall();
        call->Take(*this, incoming);
        const HRESULT result = onIncoming ? onIncoming(*call, incoming) : S_OK;
        const std::lock_guard lock(mutex_);
        incoming_.push_back(call);
        return result;
    };
}

CallHost::~CallHost() {
    Stop();
    // Leaving a call fails now, which is nobody's concern, but still ends the cycle of references.
    for (const auto& call : calls_)
        call->Leave();
}

ComPtr<TestCall> CallHost::NewCall() {
    const std::lock_guard lock(mutex_);
    return calls_.emplace_back(MakeCom<TestCall>());
}

ComPtr<TestCall> CallHost::Place(const Dial& dial) {
    auto call = NewCall();
    Require(call->Place(*this, dial), "CreateInviteSessionUAC");
    return call;
}

ComPtr<TestCall> CallHost::PlaceFromTerm(const std::string& target, ComPtr<ILocalRTPTerm>& term) {
    Require(gateway->BeginCreateLocalRTPTermOnLocalSDPOffer(Bstr("rtp"), settings.Get(), nullptr, Bstr("127.0.0.3"),
                                                            PayloadType::None, PayloadType::None, term.Put()),
            "BeginCreateLocalRTPTermOnLocalSDPOffer");
    ComPtr<ISessionDescription> offer;
    Require(term->GetMediaSessionDescription(offer.Put()), "GetMediaSessionDescription");
    auto call = NewCall();
    call->onAnswer = [rtp = term.Get()](ISessionDescription* answer) {
        rtp->SetRemoteSDP(answer, MediaDirection::SendReceive, 0, 0);
    };
    Require(call->Place(*this, {.target = target, .offer = offer}), "CreateInviteSessionUAC");
    return call;
}

ComPtr<TestCall> CallHost::NextIncoming() {
    ComPtr<TestCall> call;
    const auto take = [&] {
        const std::lock_guard lock(mutex_);
        if (incoming_.empty())
            return false;
        call = incoming_.front();
        incoming_.pop_front();
        return true;
    };
    if (!WaitUntil(take))
        throw std::runtime_error("no call came in");
    return call;
}

}  // namespace zelmo::test

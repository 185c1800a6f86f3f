// The host's side of calls.
#pragma once

#include <deque>

#include "tests/host/TestHost.h"
#include "tests/support/SipPeer.h"

namespace zelmo::test {

/// The host's own objects.
ComPtr<ISessionDescription> DescriptionOf(const std::string& text);
ComPtr<IMessageHeaders> HeadersOf(std::vector<std::pair<std::string, std::string>> headers);

/// Empty for null.
std::string TextOf(ISessionDescription* description);
/// Each as "name: value".
std::vector<std::string> LinesOf(IMessageHeaders* headers);

/// The arguments of CreateInviteSessionUAC. An empty text is passed as null.
struct Dial {
    std::string target = "sip:peer@127.0.0.3:5062";
    ComPtr<ISessionDescription> offer = DescriptionOf(Sdp(4000));
    bool hasOfferer = true;
    std::string localUri = {};
    std::string localUser = {};
    std::string user = {};
    std::string password = {};
    std::string realm = {};
    ComPtr<IMessageHeaders> headers = {};
};

/// Every handler of one call. It writes what it is told down as short texts, in which an SDP is its audio port:
///
///     "Early 180 Ringing"  "Confirmed 200 OK"  "offer 5000"  "answer 200 5000"  "answer 488 Not Acceptable Here"
///     "info BODY"  "update"  "updated 200 OK"  "refer TARGET by REFERRER"  "notify 4 100 Trying"  "referred 403 No"
class TestCall : public Implements<ISIPUAManager, ISDPAgent, ISDPOfferer, IReferer> {
public:
    HRESULT Place(TestHost& host, const Dial& dial = {});
    /// The body of OnCreatedSession_UAS.
    HRESULT Take(TestHost& host, const IncomingCall& call);

    ComPtr<ISIPUserAgent> Agent();
    /// Makes an offer, whose answer comes back here.
    HRESULT SendOffer(const std::string& sdp);
    /// Answers the last offer. An empty text is no SDP.
    HRESULT SendAnswer(const std::string& sdp, long status = 200, const char* reason = nullptr);
    /// Releases the agent and no more.
    void ReleaseAgent();
    /// Ends the call if it is still up, and releases all that the gateway gave.
    void Leave();

    /// Waits for the next event; "nothing" when none comes.
    std::string Next();
    /// Passes over events until one begins with the text.
    [[nodiscard]] bool WaitFor(const std::string& start);
    /// Takes the events that have come.
    std::vector<std::string> Events();

    /// These run once the event is written down. Set them before the call can have that event.
    std::function<void(CallState, BSTR contact, IMessageHeaders*)> onState;
    std::function<HRESULT(ISessionDescription*, ISDPOfferer*)> onOffer;
    std::function<void(ISessionDescription*)> onAnswer;
    std::function<HRESULT(IReferee*)> onRefer;

    HRESULT OnStateChanged(CallState state, long code, BSTR reason, BSTR contact, IMessageHeaders* headers) override;
    HRESULT OnReceivedInfo(BSTR body) override;
    HRESULT OnReceivedUpdate() override;
    HRESULT OnUpdateTransactionEnded(long status, BSTR reason) override;
    HRESULT OnReceivedRefer(BSTR referTo, BSTR referredBy, IReferee* referee) override;
    HRESULT Offer(ISessionDescription* offer, ISDPOfferer* offerer) override;
    HRESULT Answer(ISDPAgent* answerer, ISessionDescription* answer, long status, BSTR reason) override;
    HRESULT OnNotify(SubscriptionState state, long code, BSTR reason) override;
    HRESULT OnReferTransactionStateChanged(long code, BSTR reason) override;

private:
    HRESULT Record(std::string event);
    template <class T>
    void Keep(ComPtr<T>& member, std::type_identity_t<ComPtr<T>> object);

    std::mutex mutex_;
    std::deque<std::string> events_;
    ComPtr<ISIPUserAgent> agent_;
    ComPtr<ISDPOfferer> offerer_;
};

/// A host that takes every incoming call, and leaves all its calls in the end.
class CallHost : public TestHost {
public:
    CallHost();
    ~CallHost();

    /// A call that is not placed yet.
    ComPtr<TestCall> NewCall();
    /// Throws when the gateway refuses.
    ComPtr<TestCall> Place(const Dial& dial = {});
    /// Places a call whose offer comes from a new RTP term, which then takes the answer. Throws as Place does.
    ComPtr<TestCall> PlaceFromTerm(const std::string& target, ComPtr<ILocalRTPTerm>& term);
    /// Waits for the next incoming call; throws when none comes.
    ComPtr<TestCall> NextIncoming();

    /// Runs inside OnCreatedSession_UAS once the call is taken, and gives its result. Set it before Start.
    std::function<HRESULT(TestCall&, const IncomingCall&)> onIncoming;

private:
    std::mutex mutex_;
    std::vector<ComPtr<TestCall>> calls_;
    std::deque<ComPtr<TestCall>> incoming_;
};

}  // namespace zelmo::test

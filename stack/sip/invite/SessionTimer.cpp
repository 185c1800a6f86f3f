#include "stack/sip/invite/SessionTimer.h"

#include "stack/Random.h"
#include "stack/Text.h"

namespace zelmo::stack::sip {
namespace {

using std::chrono::seconds;

/// The session lapses this long before its interval is over, or a third of the interval earlier when that is less
/// (RFC 4028 section 10), so that a BYE of ours comes before the peer's own.
constexpr seconds kMostLapseMargin{32};

/// The headers that hold one interval each, a number of seconds that fits in 32 bits (RFC 4028 sections 4 and 5).
constexpr const char* kIntervalHeaders[] = {"Session-Expires", "Min-SE"};

/// The waits after a 491 (RFC 3261 section 14.1), in steps of 10 ms.
struct GlareWait {
    Duration least;
    Duration most;
};
constexpr GlareWait kOwnersWait{Duration(2100), Duration(4000)};
constexpr GlareWait kOthersWait{Duration(0), Duration(2000)};
constexpr Duration kGlareStep{10};

std::optional<seconds> ReadSeconds(const Message& message, std::string_view name) {
    const auto value = message.Find(name);
    const auto number = value ? ParseNumber(TokenWithParameters::Parse(*value).token) : std::nullopt;
    return number ? std::optional(seconds(*number)) : std::nullopt;
}

/// Why the header of this name cannot be read, if it cannot.
std::optional<std::string> FaultIn(const Message& message, const std::string& name) {
    if (message.FindAll(name).size() > 1)
        return "Duplicate " + name;
    if (message.Find(name) && !ReadSeconds(message, name))
        return "Malformed " + name;
    return std::nullopt;
}

std::string ToString(seconds interval) {
    return std::to_string(interval.count());
}

}  // namespace

std::optional<SessionExpires> SessionExpires::Read(const Message& message) {
    const auto value = message.Find("Session-Expires");
    if (!value)
        return std::nullopt;
    const seconds interval = ReadSeconds(message, "Session-Expires").value_or(seconds(0));
    const std::string refresher = TokenWithParameters::Parse(*value).parameters.Find("refresher").value_or("");
    if (EqualsIgnoringCase(refresher, "uac"))
        return SessionExpires{interval, Refresher::Uac};
    if (EqualsIgnoringCase(refresher, "uas"))
        return SessionExpires{interval, Refresher::Uas};
    return SessionExpires{interval};
}

std::string SessionExpires::ToString() const {
    constexpr const char* kParameters[] = {"", ";refresher=uac", ";refresher=uas"};
    return sip::ToString(interval) + kParameters[static_cast<int>(refresher)];
}

std::optional<Message> SessionTimer::Refuse(const Message& request) {
    for (const std::string name : kIntervalHeaders) {
        if (const auto fault = FaultIn(request, name))
            return request.CreateResponse(kBadRequest, *fault);
    }
    const auto asked = SessionExpires::Read(request);
    if (!asked || asked->interval >= kLeastInterval)
        return std::nullopt;
    Message response = request.CreateResponse(kSessionIntervalTooSmall, "Session Interval Too Small");
    response.Add("Min-SE", ToString(kLeastInterval));
    return response;
}

Duration SessionTimer::GlarePause(bool ownsCallId) {
    const GlareWait wait = ownsCallId ? kOwnersWait : kOthersWait;
    const auto steps = static_cast<uint32_t>((wait.most - wait.least) / kGlareStep) + 1;
    return wait.least + kGlareStep * (RandomNumber() % steps);
}

void SessionTimer::Learn(const Message& message) {
    if (message.Find("Allow") && updates_ != UpdateSupport::Refused)
        updates_ = message.HasItem("Allow", "UPDATE") ? UpdateSupport::Listed : UpdateSupport::Unlisted;
    if (const auto least = ReadSeconds(message, "Min-SE"))
        leastInterval_ = std::max(leastInterval_, *least);
}

void SessionTimer::Answer(const Message& request, Message& response) const {
    const auto asked = SessionExpires::Read(request);
    if (!asked || response.Find("Session-Expires"))
        return;
    SessionExpires granted{std::max(asked->interval, leastInterval_), asked->refresher};
    // A caller without timer in Supported cannot refresh, whoever named it; one that can and names nobody leaves the
    // choice to us (section 9). We refresh ourselves, so that the call does not rest on the peer's refreshes.
    if (!request.HasItem("Supported", kTimerOption) || granted.refresher == SessionExpires::Refresher::Unnamed)
        granted.refresher = SessionExpires::Refresher::Uas;
    response.Add("Session-Expires", granted.ToString());
    if (granted.refresher == SessionExpires::Refresher::Uac)
        response.Add("Require", kTimerOption);
}

void SessionTimer::Offer(Message& request) const {
    if (state_ == State::Off || request.Find("Session-Expires"))
        return;
    const auto refresher = state_ == State::OurTurn ? SessionExpires::Refresher::Uac : SessionExpires::Refresher::Uas;
    // The Min-SE may have grown since the interval was set.
    request.Add("Session-Expires", SessionExpires{std::max(interval_, leastInterval_), refresher}.ToString());
    request.Add("Min-SE", ToString(leastInterval_));
}

void SessionTimer::Take(const Message& response, bool isOurRequest) {
    const auto granted = SessionExpires::Read(response);
    if (!granted) {
        Stop();
        return;
    }
    // A peer that grants less than the Min-SE that we sent, as little as 0, is not to make us refresh at every turn
    // (section 4). Our own answers grant no less already.
    interval_ = std::max(granted->interval, leastInterval_);
    const seconds untilLapse = interval_ - std::min(kMostLapseMargin, interval_ / 3);
    lapse_ = loop_.Now() + untilLapse;
    // A 2xx that names nobody comes from a peer that will not refresh, so the caller does.
    const bool callerRefreshes = granted->refresher != SessionExpires::Refresher::Uas;
    if (callerRefreshes == isOurRequest) {
        state_ = State::OurTurn;
        timer_.Start(Duration(interval_) / 2, handlers_.refresh);
    } else {
        state_ = State::PeersTurn;
        timer_.Start(untilLapse, [this] { Expire(); });
    }
}

bool SessionTimer::AskForLonger(Message& request, const Message& response) {
    const auto least = ReadSeconds(response, "Min-SE");
    const auto asked = SessionExpires::Read(request);
    if (response.Code() != kSessionIntervalTooSmall || !least || (asked && asked->interval >= *least))
        return false;
    leastInterval_ = std::max(leastInterval_, *least);
    const SessionExpires longer{*least, asked ? asked->refresher : SessionExpires::Refresher::Unnamed};
    request.Set("Session-Expires", longer.ToString());
    request.Set("Min-SE", ToString(*least));
    return true;
}

void SessionTimer::RetryLater(Duration pause) {
    if (state_ != State::OurTurn)
        return;
    const Duration left = std::chrono::ceil<Duration>(lapse_ - loop_.Now());
    if (left > pause)
        timer_.Start(pause, handlers_.refresh);
    else
        timer_.Start(std::max(left, Duration::zero()), [this] { Expire(); });
}

void SessionTimer::Stop() {
    state_ = State::Off;
    timer_.Stop();
}

void SessionTimer::Expire() {
    state_ = State::Off;
    handlers_.expire();
}

}  // namespace zelmo::stack::sip

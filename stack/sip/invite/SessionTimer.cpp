#include "stack/sip/invite/SessionTimer.h"

#include "stack/Text.h"

namespace zelmo::stack::sip {
namespace {

using std::chrono::seconds;

/// The session lapses this long before its interval is over, or a third of the interval earlier when that is less
/// (RFC 4028 section 10), so that a BYE of ours comes before the peer's own.
constexpr seconds kMostLapseMargin{32};
/// What RFC 3261 section 14.1 makes the owner of a call wait, at most, after a glare. A refresh that fails waits as
/// long before the next try.
constexpr Duration kRetryPause{4000};

std::optional<seconds> ReadSeconds(const Message& message, std::string_view name) {
    const auto value = message.Find(name);
    const auto number = value ? ParseNumber(TokenWithParameters::Parse(*value).token) : std::nullopt;
    return number ? std::optional(seconds(*number)) : std::nullopt;
}

std::string ToString(seconds interval) {
    return std::to_string(interval.count());
}

}  // namespace

std::optional<SessionExpires> SessionExpires::Read(const Message& message) {
    const auto interval = ReadSeconds(message, "Session-Expires");
    if (!interval)
        return std::nullopt;
    const std::string refresher =
        TokenWithParameters::Parse(*message.Find("Session-Expires")).parameters.Find("refresher").value_or("");
    if (EqualsIgnoringCase(refresher, "uac"))
        return SessionExpires{*interval, Refresher::Uac};
    if (EqualsIgnoringCase(refresher, "uas"))
        return SessionExpires{*interval, Refresher::Uas};
    return SessionExpires{*interval};
}

std::string SessionExpires::ToString() const {
    constexpr const char* kParameters[] = {"", ";refresher=uac", ";refresher=uas"};
    return sip::ToString(interval) + kParameters[static_cast<int>(refresher)];
}

std::optional<Message> SessionTimer::Refuse(const Message& request) {
    const auto asked = SessionExpires::Read(request);
    if (!asked || asked->interval >= kLeastInterval)
        return std::nullopt;
    Message response = request.CreateResponse(kSessionIntervalTooSmall, "Session Interval Too Small");
    response.Add("Min-SE", ToString(kLeastInterval));
    return response;
}

void SessionTimer::Learn(const Message& message) {
    if (message.Find("Allow"))
        peerAllowsUpdate_ = message.HasItem("Allow", "UPDATE");
    if (const auto least = ReadSeconds(message, "Min-SE"))
        leastInterval_ = std::max(leastInterval_, *least);
}

void SessionTimer::Answer(const Message& request, Message& response) {
    const auto asked = SessionExpires::Read(request);
    if (!asked || response.Find("Session-Expires"))
        return;
    SessionExpires granted = *asked;
    // The choice is ours when the caller names nobody (section 9). We refresh ourselves, so that the call does not
    // rest on the peer's refreshes.
    if (granted.refresher == SessionExpires::Refresher::Unnamed)
        granted.refresher = SessionExpires::Refresher::Uas;
    response.Add("Session-Expires", granted.ToString());
    if (granted.refresher == SessionExpires::Refresher::Uac)
        response.Add("Require", kTimerOption);
}

void SessionTimer::Offer(Message& request) const {
    if (state_ == State::Off || request.Find("Session-Expires"))
        return;
    const auto refresher = state_ == State::OurTurn ? SessionExpires::Refresher::Uac : SessionExpires::Refresher::Uas;
    request.Add("Session-Expires", SessionExpires{interval_, refresher}.ToString());
    request.Add("Min-SE", ToString(leastInterval_));
}

void SessionTimer::Take(const Message& response, bool isOurRequest) {
    const auto granted = SessionExpires::Read(response);
    if (!granted) {
        Stop();
        return;
    }
    interval_ = granted->interval;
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

void SessionTimer::RetryLater() {
    if (state_ != State::OurTurn)
        return;
    const Duration left = std::chrono::ceil<Duration>(lapse_ - loop_.Now());
    if (left > kRetryPause)
        timer_.Start(kRetryPause, handlers_.refresh);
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

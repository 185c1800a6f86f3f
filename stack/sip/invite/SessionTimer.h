// Session timers (RFC 4028): a call that nobody refreshes ends before a border controller ends it for us.
#pragma once

#include "stack/sip/EventLoop.h"
#include "stack/sip/Message.h"

namespace zelmo::stack::sip {

constexpr const char* kTimerOption = "timer";

/// The value of Session-Expires (RFC 4028 section 4).
struct SessionExpires {
    /// Who refreshes, in the roles of the transaction that carries the header.
    enum class Refresher { Unnamed, Uac, Uas };

    std::chrono::seconds interval;
    Refresher refresher = Refresher::Unnamed;

    /// Nothing when the message has none. An interval that is not a number of seconds reads as 0, the briefest of all:
    /// a request with one is refused (SessionTimer::Refuse), and a response's counts as our Min-SE.
    static std::optional<SessionExpires> Read(const Message& message);
    std::string ToString() const;
};

/// One call's session timer: whether we refresh the session or the peer does, when our next refresh is due, and when
/// the session lapses for want of one. The SIP lock guards it.
class SessionTimer {
public:
    /// Ours, and the least that RFC 4028 allows.
    static constexpr std::chrono::seconds kLeastInterval{90};
    /// How long a refresh that failed waits before the next try, unless it failed for a glare.
    static constexpr Duration kRetryPause{4000};

    struct Handlers {
        /// Our refresh is due. What becomes of it comes back through Take, RetryLater, or the end of the call.
        std::function<void()> refresh;
        /// The session is about to lapse (section 10).
        std::function<void()> expire;
    };

    SessionTimer(EventLoop& loop, Handlers handlers) : handlers_(std::move(handlers)), loop_(loop), timer_(loop) {}

    /// The 400 for a request whose Session-Expires or Min-SE is not one number of seconds, and the 422 for one whose
    /// interval is briefer than ours (section 9).
    static std::optional<Message> Refuse(const Message& request);
    /// How long to wait before our request is sent again after a 491: a random time, and longer for the side that chose
    /// the Call-ID, so that the two sides do not collide again (RFC 3261 section 14.1).
    static Duration GlarePause(bool ownsCallId);

    /// Notes what a message of the peer's tells: whether it takes UPDATE, and the Min-SE that its path needs.
    void Learn(const Message& message);
    bool PeerAllowsUpdate() const { return updates_ == UpdateSupport::Listed; }
    /// The peer has answered an UPDATE with 405 or 501: from now on we refresh by re-INVITE, whatever its Allow says.
    void RefuseUpdates() { updates_ = UpdateSupport::Refused; }

    /// Gives our 2xx to the peer's INVITE or UPDATE the interval that it asked for, but not less than the Min-SE of the
    /// path, and the refresher (section 9).
    void Answer(const Message& request, Message& response) const;
    /// Gives a re-INVITE or an UPDATE of ours the running interval, so that it refreshes the session (section 7.4).
    void Offer(Message& request) const;
    /// A refresh in either direction has succeeded with this 2xx, which sets interval and refresher anew; an interval
    /// below our Min-SE counts as that. One without Session-Expires turns the timer off (section 7.2).
    void Take(const Message& response, bool isOurRequest);
    /// Whether a 422 lets our request ask again, for the interval that the 422 names (section 7.3).
    bool AskForLonger(Message& request, const Message& response);
    /// Our refresh failed, but the call goes on: tries again after the pause while the session lasts, and then lets it
    /// lapse.
    void RetryLater(Duration pause = kRetryPause);
    void Stop();

private:
    enum class State {
        Off,        ///< No session timer: waits for nothing.
        OurTurn,    ///< We refresh: waits for the middle of the interval, or for a retry.
        PeersTurn,  ///< The peer refreshes: waits for that, else for the moment the session lapses.
    };

    /// What the peer makes of UPDATE.
    enum class UpdateSupport {
        Unlisted,  ///< Its last Allow did not list it, or it has sent none.
        Listed,
        Refused,  ///< It has answered one with 405 or 501 (RFC 3261 section 21.4.6), which its Allow cannot undo.
    };

    void Expire();

    const Handlers handlers_;
    EventLoop& loop_;
    State state_ = State::Off;
    std::chrono::seconds interval_{0};
    /// The largest Min-SE that the peer or its path has named (section 5), and so ours. No interval is briefer.
    std::chrono::seconds leastInterval_ = kLeastInterval;
    /// When the call ends, unless a refresh succeeds first.
    EventLoop::TimePoint lapse_;
    UpdateSupport updates_ = UpdateSupport::Unlisted;
    Timer timer_;
};

}  // namespace zelmo::stack::sip

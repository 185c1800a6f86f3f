#include <set>

#include "tests/stack/sip/SessionFixture.h"

namespace zelmo::stack::sip {
namespace {

class SessionTimers : public SessionFixture {
protected:
    /// Moves the clock at once, as far as a session timer looks, once what the peer sent has been handled.
    void Skip(Duration time) {
        peer.ExpectNothing();
        endpoint->Loop().SkipTime(time);
        endpoint->HandleEvents(0ms);
    }

    /// Lets all but the last two seconds pass in silence, and gives what has come by the end of those two: it comes
    /// before the answer to one more request, which a timer that is not due yet would let through first.
    SipText ExpectAfter(Duration time, const std::string& start) {
        Skip(time - 2s);
        Skip(2s);
        peer.Request("OPTIONS");
        SipText message = peer.Expect(start);
        peer.Expect("SIP/2.0");
        return message;
    }

    /// Moves the clock in steps of 10 ms until the peer hears something, and gives that and the time that it took.
    std::pair<SipText, Duration> Await(Duration limit) {
        constexpr Duration kStep{10};
        for (Duration waited{0};; waited += kStep) {
            if (auto message = peer.Poll())
                return {std::move(*message), waited};
            if (waited >= limit)
                throw std::runtime_error("nothing came within the limit");
            endpoint->Loop().SkipTime(kStep);
            endpoint->HandleEvents(0ms);
        }
    }

    /// Answers a refresh of ours, and its ACK when it is an INVITE.
    void Accept(const SipText& refresh, const std::string& sessionExpires) {
        const bool isInvite = refresh.StartLine().starts_with("INVITE");
        peer.Respond(refresh, "200 OK", {{"Session-Expires: " + sessionExpires}, isInvite ? Sdp(5000) : ""});
        if (isInvite)
            peer.Expect("ACK");
    }

    static std::string Expires(const SipText& message) { return message.Header("Session-Expires"); }
    static int SequenceOf(const SipText& message) { return std::stoi(message.Header("CSeq")); }
};

TEST_F(SessionTimers, ABriefIntervalIsRefusedWith422InAndOutOfACall) {
    peer.Request("INVITE", {{"Session-Expires: 89", "Supported: timer"}, Sdp(5000)});
    EXPECT_EQ(peer.Expect("422 Session Interval Too Small").Header("Min-SE"), "90");
    EXPECT_FALSE(session);

    peer.NewCall();
    BeCalled({"Session-Expires: 90"});
    peer.Ack(AnswerCall());
    peer.Request("INVITE", {{"x: 30;refresher=uac"}, Sdp(5002)});
    const SipText refusal = peer.Expect("422");
    EXPECT_EQ(refusal.Header("Min-SE"), "90");
    peer.Ack(refusal);
    peer.Request("UPDATE", {{"Session-Expires: 60"}});
    EXPECT_EQ(peer.Expect("422").Header("Min-SE"), "90");
    EXPECT_EQ(session->State(), InviteState::Confirmed);
}

TEST_F(SessionTimers, TheCalleeGrantsTheIntervalAndNamesTheRefresher) {
    const struct {
        std::vector<std::string> request;
        std::string sessionExpires;
        std::string require;
    } cases[] = {
        {{"Session-Expires: 1800", "Supported: timer"}, "1800;refresher=uas", ""},
        {{"Session-Expires: 1800;refresher=uac", "Supported: timer"}, "1800;refresher=uac", "timer"},
        {{"Session-Expires: 120;Refresher=UAS", "Supported: timer"}, "120;refresher=uas", ""},
        // A proxy asked for it, on behalf of a caller that cannot refresh, and may even have named the caller.
        {{"Session-Expires: 1800"}, "1800;refresher=uas", ""},
        {{"Session-Expires: 1800;refresher=uac"}, "1800;refresher=uas", ""},
        {{"Supported: timer"}, "", ""},
        // Never below what the path needs, even where the request asks for less (RFC 4028 section 9).
        {{"Session-Expires: 100", "Min-SE: 200", "Supported: timer"}, "200;refresher=uas", ""},
    };
    for (const auto& [request, sessionExpires, require] : cases) {
        peer.NewCall();
        BeCalled(request);
        const SipText ok = AnswerCall();
        EXPECT_EQ(Expires(ok), sessionExpires) << request.front();
        EXPECT_EQ(ok.Header("Require"), require) << request.front();
        EXPECT_EQ(ok.Header("Supported"), "100rel, timer");
        peer.Ack(ok);
    }
}

TEST_F(SessionTimers, ACalleeRefreshesByUpdateWhenThePeerAllowsItElseByReinvite) {
    for (const bool allowsUpdate : {true, false}) {
        peer.NewCall();
        BeCalled({"Session-Expires: 90", allowsUpdate ? "Allow: INVITE, ACK, BYE, UPDATE" : "Allow: INVITE, ACK, BYE"});
        peer.Ack(AnswerCall());
        Events();
        for (int round = 0; round < 3; ++round) {
            const SipText refresh = ExpectAfter(45s, allowsUpdate ? "UPDATE" : "INVITE");
            EXPECT_EQ(Expires(refresh), "90;refresher=uac");
            EXPECT_EQ(refresh.Header("Min-SE"), "90");
            EXPECT_EQ(refresh.Header("Supported"), "100rel, timer");
            // The active offer, as it was: same origin, same version.
            EXPECT_EQ(refresh.Body(), allowsUpdate ? "" : Sdp(4000));
            peer.Respond(refresh, "200 OK",
                         {{"Session-Expires: 90;refresher=uac"}, allowsUpdate ? std::string() : Sdp(5000)});
            if (!allowsUpdate)
                peer.Expect("ACK");
        }
        // The listener hears of the answers to the re-INVITEs only, and of no UPDATE.
        const std::vector<std::string> answers(allowsUpdate ? 0 : 3, "media 5000");
        EXPECT_EQ(Events(), answers);
        session->End(kOk);
        peer.Respond(peer.Expect("BYE"), "200 OK");
    }
}

TEST_F(SessionTimers, ThePeersRefreshesRestartTheIntervalUntilTheyStop) {
    BeCalled({"Session-Expires: 90;refresher=uac", "Supported: timer"});
    peer.Ack(AnswerCall());
    Events();
    Skip(50s);
    peer.Request("INVITE", {{"Session-Expires: 90;refresher=uac", "Supported: timer"}, Sdp(5000)});
    const SipText answer = peer.Expect("200");
    EXPECT_EQ(Expires(answer), "90;refresher=uac");
    EXPECT_EQ(answer.Header("Require"), "timer");
    EXPECT_EQ(answer.Body(), Sdp(4000));
    peer.Ack(answer);
    Skip(50s);
    peer.Request("UPDATE", {{"Session-Expires: 90;refresher=uac", "Supported: timer"}});
    const SipText updated = peer.Expect("200");
    EXPECT_EQ(Expires(updated), "90;refresher=uac");
    EXPECT_EQ(updated.Header("Require"), "timer");
    EXPECT_EQ(Events(), std::vector<std::string>{"media 5000"});

    peer.Respond(ExpectAfter(60s, "BYE"), "200 OK");
    EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 408"));
    ExpectNothingLeft();
}

TEST_F(SessionTimers, WithoutRefreshTheCallEndsByeWhenAThirdOrAt32SecondsAreLeft) {
    const struct {
        bool isCaller;
        std::string sessionExpires;
        Duration lapse;
    } cases[] = {{false, "90;refresher=uac", 60s},
                 {false, "1800;refresher=uac", 1768s},
                 {true, "90;refresher=uas", 60s},
                 {true, "1800;refresher=uas", 1768s}};
    for (const auto& [isCaller, sessionExpires, lapse] : cases) {
        if (isCaller) {
            ConnectAsCaller({"Session-Expires: " + sessionExpires});
        } else {
            peer.NewCall();
            BeCalled({"Session-Expires: " + sessionExpires, "Supported: timer"});
            peer.Ack(AnswerCall());
            Events();
        }
        peer.Respond(ExpectAfter(lapse, "BYE"), "200 OK");
        EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 408")) << sessionExpires;
    }
    ExpectNothingLeft();
}

TEST_F(SessionTimers, ACallerTakesTheIntervalAndRefresherOfThe2xxAsTheyStand) {
    const SipText invite = Call();
    EXPECT_EQ(Expires(invite), "");
    EXPECT_EQ(invite.Header("Supported"), "100rel, timer");
    peer.Respond(invite, "200 OK", {{"Session-Expires: 100;refresher=uac", "Require: timer"}, Sdp(5000)});
    peer.Expect("ACK");
    for (int round = 0; round < 3; ++round) {
        const SipText refresh = ExpectAfter(50s, "INVITE");
        EXPECT_EQ(Expires(refresh), "100;refresher=uac");
        EXPECT_EQ(refresh.Body(), Sdp(4000));
        peer.Respond(refresh, "200 OK", {{"Session-Expires: 100;refresher=uac"}, Sdp(5000)});
        peer.Expect("ACK");
    }
    // The host's own UPDATE says that the session goes on as it is; a 2xx without Session-Expires ends the timer.
    session->SendRequest("UPDATE");
    const SipText update = peer.Expect("UPDATE");
    EXPECT_EQ(Expires(update), "100;refresher=uac");
    peer.Respond(update, "200 OK");
    Skip(1h);
    peer.ExpectNothing();
    EXPECT_EQ(session->State(), InviteState::Confirmed);
}

TEST_F(SessionTimers, ARefreshAnswered481Or408EndsTheCall) {
    const struct {
        bool allowsUpdate;
        const char* status;
        const char* outcome;
    } cases[] = {{true, "481 Call Does Not Exist", "DISCONNCTD 481"},
                 {false, "481 Call Does Not Exist", "DISCONNCTD 481"},
                 {true, "408 Request Timeout", "DISCONNCTD 408"},
                 {false, nullptr, "DISCONNCTD 408"}};
    for (const auto& [allowsUpdate, status, outcome] : cases) {
        ConnectAsCaller(
            {"Session-Expires: 90;refresher=uac", allowsUpdate ? "Allow: UPDATE, INVITE" : "Allow: INVITE"});
        Skip(45s);
        const SipText refresh = peer.Expect(allowsUpdate ? "UPDATE" : "INVITE");
        if (status)
            peer.Respond(refresh, status);
        else
            Pass(kTransactionTimeout);
        if (status && !allowsUpdate)
            peer.Expect("ACK");
        if (!status || std::string(status).starts_with("408"))
            peer.Respond(peer.Expect("BYE"), "200 OK");
        EXPECT_THAT(Events(), Contains(outcome)) << outcome;
        EXPECT_EQ(session->State(), InviteState::Disconnected);
    }
}

TEST_F(SessionTimers, AFailedRefreshIsTriedAgainUntilTheSessionLapses) {
    ConnectAsCaller({"Session-Expires: 90;refresher=uac", "Allow: UPDATE"});
    // At 45, 49, 53 and 57 s.
    peer.Respond(ExpectAfter(45s, "UPDATE"), "500 Oops");
    for (const char* status : {"491 Request Pending", "480 Away", "503 Busy"})
        peer.Respond(ExpectAfter(4s, "UPDATE"), status);
    // The session lapses at 60 s.
    peer.Respond(ExpectAfter(3s, "BYE"), "200 OK");
    EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 408"));
}

TEST_F(SessionTimers, A422IsAskedAgainOnceWithTheIntervalThatItNames) {
    const SipText first = Call();
    peer.Respond(first, "422 Session Interval Too Small", {{"Min-SE: 300"}});
    peer.Expect("ACK");
    const SipText second = peer.Expect("INVITE");
    EXPECT_EQ(Expires(second), "300");
    EXPECT_EQ(second.Header("Min-SE"), "300");
    EXPECT_GT(SequenceOf(second), SequenceOf(first));
    EXPECT_EQ(second.Header("To"), first.Header("To"));
    peer.Respond(second, "422 Session Interval Too Small", {{"Min-SE: 600"}});
    peer.Expect("ACK");
    EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 422"));

    // A refresh asks for more too, and then refreshes by what it got.
    ConnectAsCaller({"Session-Expires: 90;refresher=uac", "Allow: UPDATE"});
    const SipText refresh = ExpectAfter(45s, "UPDATE");
    peer.Respond(refresh, "422 Session Interval Too Small", {{"Min-SE: 120"}});
    const SipText longer = peer.Expect("UPDATE");
    EXPECT_EQ(Expires(longer), "120;refresher=uac");
    EXPECT_EQ(longer.Header("Min-SE"), "120");
    EXPECT_GT(SequenceOf(longer), SequenceOf(refresh));
    peer.Respond(longer, "200 OK", {{"Session-Expires: 120;refresher=uac"}});
    EXPECT_EQ(Expires(ExpectAfter(60s, "UPDATE")), "120;refresher=uac");
}

TEST_F(SessionTimers, WeRefreshForACallerThatCannotAndNeverBelowTheMinSeOfItsPath) {
    const struct {
        std::vector<std::string> request;
        Duration refreshAfter;
        std::string refresh;
        std::string leastInterval;
    } cases[] = {
        {{"Session-Expires: 1800;refresher=uac"}, 900s, "1800;refresher=uac", "90"},
        {{"Session-Expires: 100", "Min-SE: 200", "Supported: timer"}, 100s, "200;refresher=uac", "200"},
    };
    for (const auto& [request, refreshAfter, refresh, leastInterval] : cases) {
        peer.NewCall();
        BeCalled(request);
        peer.Ack(AnswerCall());
        const SipText reinvite = ExpectAfter(refreshAfter, "INVITE");
        EXPECT_EQ(Expires(reinvite), refresh);
        EXPECT_EQ(reinvite.Header("Min-SE"), leastInterval);
        Accept(reinvite, refresh);
    }
    // A refresh of the peer's without timer in Supported leaves the refreshing to us too.
    peer.Request("UPDATE", {{"Session-Expires: 300;refresher=uac"}});
    const SipText updated = peer.Expect("200");
    EXPECT_EQ(Expires(updated), "300;refresher=uas");
    EXPECT_EQ(updated.Header("Require"), "");
    EXPECT_EQ(Expires(ExpectAfter(150s, "INVITE")), "300;refresher=uac");
}

TEST_F(SessionTimers, AnIntervalThatCannotBeReadIsRefusedWith400AndTheTimerRunsOn) {
    const struct {
        const char* method;
        std::vector<std::string> headers;
        const char* status;
    } cases[] = {
        {"INVITE", {"Session-Expires: -90"}, "400 Malformed Session-Expires"},
        {"INVITE", {"Session-Expires: 1800", "Min-SE: 4294967296"}, "400 Malformed Min-SE"},
        {"UPDATE", {"Session-Expires: 4294967296;refresher=uac"}, "400 Malformed Session-Expires"},
        {"UPDATE", {"x: 1800", "Session-Expires: 1800"}, "400 Duplicate Session-Expires"},
        {"INVITE", {"Session-Expires: 1800", "Min-SE: ninety"}, "400 Malformed Min-SE"},
    };
    BeCalled({"Session-Expires: 90;refresher=uac", "Supported: timer"});
    peer.Ack(AnswerCall());
    Events();
    for (const auto& [method, headers, status] : cases) {
        SCOPED_TRACE(status);
        peer.Request(method, {headers, std::string(method) == "INVITE" ? Sdp(5002) : ""});
        const SipText refusal = peer.Expect(status);
        EXPECT_EQ(Expires(refusal), "");
        if (std::string(method) == "INVITE")
            peer.Ack(refusal);
    }
    EXPECT_EQ(session->State(), InviteState::Confirmed);
    // Not one of them counted as a refresh, nor stopped the timer.
    peer.Respond(ExpectAfter(60s, "BYE"), "200 OK");
    EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 408"));
}

TEST_F(SessionTimers, ABriefIntervalInA2xxCountsAsOurMinSeSoThatRefreshesComeNoSoonerThanHalfOfIt) {
    const struct {
        bool isCaller;
        std::vector<std::string> call;
        std::string answer;
    } cases[] = {
        {true, {"Session-Expires: 0;refresher=uac", "Allow: INVITE, UPDATE"}, "1;refresher=uac"},
        {true, {"Session-Expires: 1"}, "0"},
        {false, {"Session-Expires: 90;refresher=uas", "Supported: timer", "Allow: UPDATE"}, "0;refresher=uac"},
    };
    for (const auto& [isCaller, call, answer] : cases) {
        SCOPED_TRACE(call.front());
        if (isCaller) {
            ConnectAsCaller(call);
        } else {
            peer.NewCall();
            BeCalled(call);
            peer.Ack(AnswerCall());
        }
        // Ten minutes, in which a refresh every 45 s makes 13; a peer's answer is not to hurry the next one.
        constexpr int kMostRefreshes = 100;
        int refreshes = 0;
        std::set<std::string> intervals;
        for (Duration passed = 0s; passed < 10min && refreshes < kMostRefreshes;) {
            if (const auto refresh = peer.Poll()) {
                intervals.insert(Expires(*refresh) + ", Min-SE " + refresh->Header("Min-SE"));
                Accept(*refresh, answer);
                ++refreshes;
            } else {
                endpoint->Loop().SkipTime(1s);
                endpoint->HandleEvents(0ms);
                passed += 1s;
            }
        }
        EXPECT_EQ(refreshes, 13);
        EXPECT_THAT(intervals, ElementsAre("90;refresher=uac, Min-SE 90"));
        session->End(kOk);
        peer.Respond(peer.Expect("BYE"), "200 OK");
    }
}

TEST_F(SessionTimers, AnUpdateThatThePeerRefusesGivesWayToReinvitesAtOnceAndForGood) {
    for (const char* refusal : {"405 Method Not Allowed", "501 Not Implemented"}) {
        SCOPED_TRACE(refusal);
        peer.NewCall();
        BeCalled({"Session-Expires: 90", "Supported: timer", "Allow: INVITE, ACK, BYE, UPDATE"});
        peer.Ack(AnswerCall());
        Events();
        const SipText update = ExpectAfter(45s, "UPDATE");
        peer.Respond(update, refusal, {{"Allow: INVITE, ACK, BYE"}});
        // A border controller that refuses UPDATE may still pass on an Allow that lists it.
        for (int round = 0; round < 4; ++round) {
            const SipText reinvite = round == 0 ? peer.Expect("INVITE") : ExpectAfter(45s, "INVITE");
            EXPECT_EQ(Expires(reinvite), "90;refresher=uac");
            EXPECT_EQ(reinvite.Body(), Sdp(4000));
            peer.Respond(reinvite, "200 OK",
                         {{"Session-Expires: 90;refresher=uac", "Allow: INVITE, ACK, BYE, UPDATE"}, Sdp(5000)});
            peer.Expect("ACK");
        }
        EXPECT_EQ(session->State(), InviteState::Confirmed);
        EXPECT_EQ(Events(), std::vector<std::string>(4, "media 5000"));
        session->End(kOk);
        peer.Respond(peer.Expect("BYE"), "200 OK");
    }
}

/// RFC 3261 section 14.1: the side that chose the Call-ID waits 2.1 to 4 s, the other 0 to 2 s.
TEST_F(SessionTimers, ARefreshAnswered491WaitsARandomTimeThatDependsOnWhoChoseTheCallId) {
    const struct {
        bool isCaller;
        Duration least;
        Duration most;
    } cases[] = {{true, 2100ms, 4000ms}, {false, 0ms, 2000ms}};
    for (const auto& [isCaller, least, most] : cases) {
        SCOPED_TRACE(isCaller ? "caller" : "callee");
        if (isCaller) {
            ConnectAsCaller({"Session-Expires: 1800;refresher=uac", "Allow: UPDATE"});
        } else {
            peer.NewCall();
            BeCalled({"Session-Expires: 1800;refresher=uas", "Supported: timer", "Allow: UPDATE"});
            peer.Ack(AnswerCall());
        }
        SipText refresh = ExpectAfter(900s, "UPDATE");
        std::set<Duration> waits;
        for (int round = 0; round < 8; ++round) {
            peer.Respond(refresh, "491 Request Pending");
            if (least > 0ms)
                Skip(least - 10ms);
            Duration waited;
            std::tie(refresh, waited) = Await(most - least + 10ms);
            EXPECT_THAT(refresh.StartLine(), testing::StartsWith("UPDATE"));
            waited += least > 0ms ? least - 10ms : 0ms;
            EXPECT_GE(waited, least);
            EXPECT_LE(waited, most);
            waits.insert(waited);
        }
        EXPECT_GT(waits.size(), 1U);
        Accept(refresh, "1800;refresher=uac");
        session->End(kOk);
        peer.Respond(peer.Expect("BYE"), "200 OK");
    }
}

}  // namespace
}  // namespace zelmo::stack::sip

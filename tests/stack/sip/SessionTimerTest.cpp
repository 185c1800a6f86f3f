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
        // A proxy asked for it, on behalf of a caller that cannot refresh.
        {{"Session-Expires: 1800"}, "1800;refresher=uas", ""},
        {{"Supported: timer"}, "", ""},
        {{"Session-Expires: soon", "Supported: timer"}, "", ""},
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
            BeCalled({"Session-Expires: " + sessionExpires});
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

}  // namespace
}  // namespace zelmo::stack::sip

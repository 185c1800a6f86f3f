#include "stack/sip/Digest.h"
#include "tests/gateway/registration/ServerFixture.h"
#include "tests/support/Sipp.h"

namespace zelmo::test {
namespace {

using stack::sip::AuthHeader;

const std::string kAlice = "sip:alice@example.org";
const std::string kBob = "sip:bob@example.org";

class Authorization : public ServerFixture {
protected:
    void SetUp() override {
        host.settings->Set(Setting::Authorization, 1);
        host.onIncoming = [](TestCall&, const IncomingCall& call) {
            return call.agent->EndSession(486, Bstr("Busy for " + call.authenticatedUser), nullptr);
        };
        ServerFixture::SetUp();
    }

    void Request(const std::string& method, const std::string& authorization, const std::string& from = kAlice,
                 const std::string& to = kAlice) {
        Send(method, {"From: <" + from + ">;tag=1", "To: <" + to + ">", "Contact: <" + peer.Uri() + ">",
                      "Authorization: Digest realm=\"another\"", authorization});
    }

    AuthHeader ExpectChallenge(const char* status) {
        return AuthHeader::Parse(peer.Expect(status).Header("WWW-Authenticate"));
    }

    AuthHeader NewChallenge() {
        Request("REGISTER", "Subject: no credentials");
        return ExpectChallenge("401");
    }

    static std::string Answer(AuthHeader challenge, const std::string& method, const std::string& user = "alice",
                              const std::string& password = "secret") {
        challenge.username = user;
        challenge.uri = "sip:127.0.0.2";
        challenge.response = DigestResponse(challenge, method, password);
        return "Authorization: " + challenge.ToString();
    }
};

TEST_F(Authorization, SippRegistersAndCalls) {
    host.settings->Set(Setting::DigestRealm, "our realm");
    host.settings->Set(Setting::InviteFromMustMatchUser, 0);
    host.settings->Set(Setting::RegisterToMustMatchUser, 0);
    const std::string challenge = R"(Digest realm="our realm", nonce="[^"]+", opaque=".{16}", algorithm=md5)";

    Sipp phone(SippScenario()
                   .Send("REGISTER")
                   .Expect("401", {challenge})
                   .SendAuthorized("REGISTER", "alice", "wrong")
                   .Expect("403")
                   .SendAuthorized("REGISTER", "alice", "secret")
                   .Expect("200"));
    EXPECT_EQ(phone.Failure(), "");
    EXPECT_EQ(users->TakeBinding(), "gateway at sip:sipp@127.0.0.3:5062 for 3600");

    Sipp caller(SippScenario()
                    .Send("INVITE")
                    .Expect("401")
                    .AckFailure()
                    .SendAuthorized("INVITE", "alice", "secret")
                    .Expect("100")
                    .Expect("486", {"Busy for alice"})
                    .AckFailure());
    EXPECT_EQ(caller.Failure(), "");
}

TEST_F(Authorization, RefusesAllButTheRightAnswerToARecentChallenge) {
    const AuthHeader fresh = NewChallenge();
    EXPECT_EQ(fresh.realm, "*");
    AuthHeader foreign = fresh, basic = fresh, otherRealm = fresh;
    foreign.nonce = "0123456789abcdef";
    basic.scheme = "Basic";
    otherRealm.realm = "elsewhere";
    const std::tuple<std::string, const char*, const char*> cases[] = {
        {Answer(fresh, "REGISTER", "alice", "guess"), "403", ""},
        {Answer(fresh, "REGISTER", "nobody", ""), "403", ""},
        {Answer(fresh, "INVITE"), "403", ""},
        {R"(Authorization: Digest username="alice", realm="*", nonce=")" + fresh.nonce + '"', "403", ""},
        {Answer(basic, "REGISTER"), "401", ""},
        {Answer(otherRealm, "REGISTER"), "401", ""},
        {Answer(foreign, "REGISTER"), "401", "true"},
        {Answer(foreign, "REGISTER", "alice", "guess"), "401", ""},
        {Answer(foreign, "REGISTER", "nobody"), "401", ""},
    };
    for (const auto& [authorization, status, stale] : cases) {
        SCOPED_TRACE(authorization);
        Request("REGISTER", authorization);
        const AuthHeader challenge = ExpectChallenge(status);
        EXPECT_THAT(challenge.nonce, testing::Not(testing::AnyOf("", fresh.nonce)));
        EXPECT_EQ(challenge.stale, stale);
    }
    EXPECT_EQ(users->TakeBinding(), "");

    // However many challenges others have drawn meanwhile.
    for (int i = 0; i < 300; ++i)
        NewChallenge();
    Request("REGISTER", Answer(fresh, "REGISTER"));
    peer.Expect("200");
    EXPECT_EQ(host.log->Count("secret"), 0);
}

TEST_F(Authorization, AnAnswerThatWasOverheardBeforeARestartIsStale) {
    const std::string overheard = Answer(NewChallenge(), "REGISTER");
    host.Stop();
    host.Start(users.Get());
    Request("REGISTER", overheard);
    EXPECT_EQ(ExpectChallenge("401").stale, "true");
}

TEST_F(Authorization, AUserCallsAndRegistersOnlyAsHerselfUnlessTheSettingsSayOtherwise) {
    const char* const kRefused = "400 invalid user name in header";
    const struct {
        std::string method, from, to;
        bool mustMatch;
        const char* status;
    } cases[] = {
        {"INVITE", kAlice, kBob, true, "486 Busy for alice"},
        {"INVITE", kBob, kAlice, true, kRefused},
        {"INVITE", "sip:Alice@example.org", kBob, true, kRefused},
        {"INVITE", "sip:alice%00x@example.org", kBob, true, kRefused},
        {"INVITE", "sip:alice%zz@example.org", kBob, true, "400 Malformed From"},
        {"INVITE", "sip:%61lic%65@example.org", kBob, true, "486 Busy for alice"},
        {"INVITE", "SIP:alice@example.org", kBob, true, "486 Busy for alice"},
        {"INVITE", "sips:alice@example.org", kBob, true, kRefused},
        {"INVITE", "tel:1234", kBob, true, kRefused},
        {"INVITE", kBob, kBob, false, "486 Busy for alice"},
        {"REGISTER", kBob, kAlice, true, "200"},
        {"REGISTER", kBob, "Sip:alice@example.org", true, "200"},
        {"REGISTER", kAlice, kBob, true, kRefused},
        {"REGISTER", kBob, kBob, false, "200"},
    };
    for (const auto& [method, from, to, mustMatch, status] : cases) {
        SCOPED_TRACE(method + " from " + from + " to " + to);
        if (!mustMatch)
            host.settings->Set(method == "INVITE" ? Setting::InviteFromMustMatchUser : Setting::RegisterToMustMatchUser,
                               0);
        Request(method, Answer(NewChallenge(), method), from, to);
        peer.Expect(status);
    }
}

TEST_F(Authorization, AHostThatIsSlowToGiveAPasswordShowsInTheDelayLog) {
    const std::string answer = Answer(NewChallenge(), "INVITE");
    users->slowness = 25ms;
    Request("INVITE", answer);
    peer.Expect("486");
    // A slow machine may add lines of its own, so only these are looked for.
    const auto delayLine = [](const std::string& text) {
        return testing::Contains(testing::FieldsAre(LogModule::Delay, LogLevel::Warning, "", HasSubstr(text)));
    };
    EXPECT_THAT(host.log->Find("in MediaGateway::ProcessRXRequest2 file"), delayLine("critical delay = "));
    EXPECT_THAT(host.log->Find("'authorizing INVITE request'"), delayLine("delay related action name"));
}

TEST_F(Authorization, NobodyGetsInWhenTheHostCannotGivePasswords) {
    Request("INVITE", Answer(NewChallenge(), "INVITE", "mallory"));
    peer.ExpectNothing();
    EXPECT_TRUE(LoggedError("unknown exception in MediaGateway::ProcessRXRequest"));

    host.Stop();
    host.Start();
    peer.Request("INVITE");
    Request("INVITE", Answer(ExpectChallenge("403"), "INVITE"));
    peer.Expect("403");
}

}  // namespace
}  // namespace zelmo::test

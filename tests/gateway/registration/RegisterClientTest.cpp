#include "tests/gateway/calls/CallFixture.h"
#include "tests/support/Sipp.h"

namespace zelmo::test {
namespace {

struct Results : Implements<IRegisterClientEventHandler> {
    HRESULT OnRegistrationStatus(long code, BSTR reason) override {
        texts.push_back(std::to_string(code) + ' ' + WideToAnsi(reason));
        return then ? then() : S_OK;
    }

    std::vector<std::string> texts;
    std::function<HRESULT()> then;
};

struct Arguments {
    const char* serverUri = "sip:127.0.0.4:5062";
    const char* serverAddress = "127.0.0.4";
    const char* toUri = "sip:alice@example.org";
    long expires = 600;
    long refreshInterval = 0;
    const char* password = "secret";
    const char* realm = nullptr;
    bool hasHandler = true;
};

const SipContent kChallenge{{R"(WWW-Authenticate: Digest realm="example", nonce="1")"}};

/// Everything runs on the test's thread.
class Registration : public CallFixture {
protected:
    Registration() : CallFixture("127.0.0.4") {}

    void SetUp() override {
        host.StartByHand();
        peer.whileWaiting = [this] { host->HandleEvents(0, nullptr, nullptr); };
    }

    HRESULT Begin(const Arguments& arguments = {}) {
        const auto text = [](const char* narrow) { return narrow ? Bstr(narrow) : Bstr(); };
        return host->BeginRegisterUAC(arguments.hasHandler ? results.Get() : nullptr, nullptr,
                                      text(arguments.serverUri), text(arguments.serverAddress), text(arguments.toUri),
                                      arguments.expires, arguments.refreshInterval, text(arguments.password),
                                      Bstr("alice"), text(arguments.realm), Bstr("line 1"), client.Put());
    }

    SipText Start(const Arguments& arguments = {}) {
        Require(Begin(arguments), "BeginRegisterUAC");
        return peer.Expect("REGISTER");
    }

    std::string NextResult() {
        return host.HandleEventsUntil([&] { return results->texts.size() > resultsSeen_; })
                   ? results->texts[resultsSeen_++]
                   : "nothing";
    }

    bool SendsWithin(std::chrono::seconds time) {
        host.log->Clear();
        SkipSipTime(time);
        host->HandleEvents(0, nullptr, nullptr);
        return !host.log->SipTraces().empty();
    }

    const ComPtr<Results> results = MakeCom<Results>();
    ComPtr<IRegisterClient> client;

private:
    size_t resultsSeen_ = 0;
};

TEST_F(Registration, SippAcceptsItAndItsRemoval) {
    const std::string challenge = R"(WWW-Authenticate: Digest realm="example", nonce=)";
    Sipp registrar(SippScenario()
                       .Expect("REGISTER", {"^REGISTER sip:127.0.0.3:5062 ", "From: <sip:alice@example.org>;tag="})
                       .Respond("401 Unauthorized", {{challenge + R"("1", opaque="o", qop="auth")"}})
                       .ExpectAuthorized("REGISTER", "alice", "secret")
                       .Respond("200 Registered")
                       .Expect("REGISTER", {"Expires: 0"})
                       .Respond("401 Unauthorized", {{challenge + R"("2", algorithm=MD5)"}})
                       .ExpectAuthorized("REGISTER", "alice", "secret")
                       .Respond("200 Removed"));
    ASSERT_TRUE(Sipp::WaitUntilListening());
    results->then = [&] { return results->texts.size() == 1 ? client->Unregister() : S_OK; };

    ASSERT_EQ(Begin({.serverUri = "sip:127.0.0.3:5062"}), S_OK);
    EXPECT_EQ(NextResult(), "200 Registered");
    EXPECT_EQ(NextResult(), "200 Removed");
    EXPECT_EQ(registrar.Failure(), "");
    EXPECT_EQ(host.log->Count(
                  "created UAC registration 'line 1' to 'sip:alice@example.org' (contact = 'sip:127.0.0.2:5060')"),
              1);
    EXPECT_EQ(host.log->Count("secret"), 0);
}

TEST_F(Registration, RefreshesShortlyBeforeItsOwnLifetimeEndsOrAtTheFixedInterval) {
    // Even when Contact headers are rewritten.
    host.settings->Set(Setting::SymmetricSip, 1);
    const std::string ours = "<sip:127.0.0.2:5060>";
    const std::tuple<std::vector<std::string>, long, std::chrono::seconds> cases[] = {
        {{"Contact: " + ours + ";expires=100", "Expires: 200"}, 0, 95s},
        {{"Contact: <sip:other>;expires=30, <sip:127.0.0.2>;expires=100"}, 0, 95s},
        {{"Contact: <sip:127.0.0.2:5062>;expires=30, " + ours, "Expires: 200"}, 0, 195s},
        {{}, 0, 595s},
        {{"Expires: 3600"}, 0, 600s},
        {{"Expires: 2"}, 0, 5s},
        {{"Expires: 3600"}, 60, 60s},
    };
    for (const auto& [headers, refreshInterval, pause] : cases) {
        SCOPED_TRACE(testing::PrintToString(headers));
        const SipText first = Start({.refreshInterval = refreshInterval});
        EXPECT_EQ(first.Header("Contact") + first.Header("Expires"), ours + "600");
        peer.Respond(first, "200 OK", {headers});
        ASSERT_EQ(NextResult(), "200 OK");
        EXPECT_FALSE(SendsWithin(pause - 4s));
        ASSERT_TRUE(SendsWithin(4s));

        const SipText refresh = peer.Expect("REGISTER");
        EXPECT_EQ(refresh.Header("Call-ID"), first.Header("Call-ID"));
        EXPECT_EQ(std::stoi(refresh.Header("CSeq")), std::stoi(first.Header("CSeq")) + 1);
        peer.Respond(refresh, "200 Last", {{"Expires: 0"}});
        ASSERT_EQ(NextResult(), "200 Last");
        EXPECT_FALSE(SendsWithin(1h));
    }
}

TEST_F(Registration, AsksForAsLongAsTheRegistrarWantsAtLeast) {
    const SipText first = Start();
    peer.Respond(first, "423 Interval Too Brief", {{"Min-Expires: 3600"}});
    const SipText longer = peer.Expect("REGISTER");
    EXPECT_EQ(longer.Header("Expires"), "3600");
    EXPECT_EQ(longer.Header("Call-ID"), first.Header("Call-ID"));
    EXPECT_EQ(std::stoi(longer.Header("CSeq")), std::stoi(first.Header("CSeq")) + 1);
    peer.Respond(longer, "200 OK");
    EXPECT_EQ(NextResult(), "200 OK");
    EXPECT_FALSE(SendsWithin(3591s));
    ASSERT_TRUE(SendsWithin(4s));
    EXPECT_EQ(peer.Expect("REGISTER").Header("Expires"), "3600");

    // Nor does it ask for less, or for what the registrar has not named, or to remove the contact for longer.
    for (const std::vector<std::string>& headers :
         {std::vector<std::string>{"Min-Expires: 600"}, {"Min-Expires: x"}, {}}) {
        peer.Respond(Start(), "423 Interval Too Brief", {headers});
        EXPECT_EQ(NextResult(), "423 Interval Too Brief");
    }
    peer.Respond(Start(), "200 OK");
    EXPECT_EQ(NextResult(), "200 OK");
    EXPECT_EQ(client->Unregister(), S_OK);
    peer.Respond(peer.Expect("REGISTER"), "423 Interval Too Brief", {{"Min-Expires: 3600"}});
    EXPECT_EQ(NextResult(), "423 Interval Too Brief");
    peer.ExpectNothing();
}

TEST_F(Registration, ReportsRefusalsAndSilence) {
    for (const Arguments& arguments : {Arguments{.password = nullptr}, Arguments{.realm = "another"}}) {
        peer.Respond(Start(arguments), "401 Who", kChallenge);
        EXPECT_EQ(NextResult(), "401 Who");
    }
    peer.Respond(Start(), "401 Who", kChallenge);
    peer.Respond(peer.Expect("REGISTER"), "401 Wrong", kChallenge);
    EXPECT_EQ(NextResult(), "401 Wrong");

    peer.Respond(Start(), "100 Trying");
    SkipSipTime(32s);
    EXPECT_EQ(NextResult(), "408 Request Timeout");
    EXPECT_EQ(host.log->Count("UAC registration 'line 1' status = 408"), 1);
}

TEST_F(Registration, AnUnregistrationFollowsThePendingRequestEvenWhenTheClientIsReleased) {
    const SipText first = Start();
    EXPECT_EQ(client->Unregister(), S_OK);
    EXPECT_EQ(client->Unregister(), S_OK);
    peer.ExpectNothing();
    peer.Respond(first, "200 Registered");
    const SipText removal = peer.Expect("REGISTER");
    EXPECT_EQ(removal.Header("Expires"), "0");
    EXPECT_EQ(NextResult(), "200 Registered");

    client.Reset();
    EXPECT_EQ(ReferenceCount(*results), 1);
    peer.Respond(removal, "401 Who", kChallenge);
    peer.Respond(peer.Expect("REGISTER"), "200 Removed", {{"Expires: 60"}});
    peer.ExpectNothing();
    EXPECT_FALSE(SendsWithin(1h));
    EXPECT_EQ(results->texts.size(), 1);
}

TEST_F(Registration, OutlivesAFailingHandlerAndEndsSilentlyWhenTheHandlerReleasesIt) {
    results->then = [] { return E_FAIL; };
    peer.Respond(Start(), "200 OK");
    NextResult();
    EXPECT_TRUE(LoggedError("exception in RegisterClient::OnRegisterCallbackInternal hr failed: HRESULT = 0x80004005"));

    results->then = [&] { return client.Reset(), S_OK; };
    ASSERT_TRUE(SendsWithin(600s));
    peer.Respond(peer.Expect("REGISTER"), "200 OK");
    NextResult();
    EXPECT_FALSE(SendsWithin(1h));
}

TEST_F(Registration, RefusesBadArgumentsBeforeItSends) {
    const std::string tooLong = "sip:" + std::string(5000, 'a') + "@example.org";
    const std::pair<Arguments, const char*> cases[] = {
        {{.serverUri = nullptr}, "Assertion failed: serverURI != 0"},
        {{.serverAddress = nullptr}, "Assertion failed: serverAddress != 0"},
        {{.toUri = nullptr}, "Assertion failed: toURI != 0"},
        {{.hasHandler = false}, "'handler' cannot be NULL"},
        {{.expires = 0}, "(code = 70004)"},
        {{.expires = -1}, "(code = 70004)"},
        {{.serverUri = "no uri"}, "(code = 171039)"},
        {{.serverUri = "sip:127.0.0.3\r\nEvil: 1"}, "(code = 171039)"},
        {{.toUri = "\"A\r\nEvil: 1\" <sip:a@b>"}, "(code = 171039)"},
        {{.toUri = tooLong.c_str()}, "(code = 171039)"},
    };
    for (const auto& [arguments, error] : cases) {
        EXPECT_EQ(Begin(arguments), E_FAIL);
        EXPECT_EQ(host.log->Count("exception in MediaGateway::BeginRegisterUACInternal"), 1);
        EXPECT_TRUE(LoggedError(error));
    }
    EXPECT_EQ(Begin({.serverUri = "sip:registrar.invalid"}), E_TARGET_NOT_RESOLVED);
    EXPECT_THAT(host.log->Errors(), IsEmpty());
    EXPECT_FALSE(client);
    EXPECT_EQ(ReferenceCount(*results), 1);
    peer.ExpectNothing();
}

TEST_F(Registration, FailsCleanlyOnceTheGatewayIsDestroyed) {
    Start();
    host.Stop();
    EXPECT_EQ(client->Unregister(), E_FAIL);
    client.Reset();
    EXPECT_EQ(ReferenceCount(*results), 1);
    EXPECT_EQ(Begin(), E_FAIL);
}

}  // namespace
}  // namespace zelmo::test

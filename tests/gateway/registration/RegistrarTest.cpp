#include "tests/gateway/registration/ServerFixture.h"

namespace zelmo::test {
namespace {

const std::string kTo = "To: <sip:alice@example.org>";
const std::string kContact = "Contact: <sip:a@10.0.0.1>";

class Registrar : public ServerFixture {
protected:
    void Register(std::vector<std::string> headers, const SipContent& content = {}) {
        headers.emplace_back("From: <sip:secretary@example.org>;tag=1");
        Send("REGISTER", headers, content);
    }
};

/// RFC 3261 section 10.3 step 8: the 200 lists the binding with the lifetime granted, unless nothing is bound.
TEST_F(Registrar, TellsTheHostTheUserTheBareContactAndTheLifetime) {
    const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
        {{kTo, kContact}, "alice at sip:a@10.0.0.1 for 3600", "<sip:a@10.0.0.1>;expires=3600"},
        {{kTo, kContact, "Expires: 70"}, "alice at sip:a@10.0.0.1 for 70", "<sip:a@10.0.0.1>;expires=70"},
        {{kTo, kContact + ";expires=0", "Expires: 70"}, "alice at sip:a@10.0.0.1 for 0", ""},
        // RFC 3261 sections 20.10 and 20.19: a malformed lifetime counts as 3600 seconds.
        {{kTo, kContact + ";q=0.5;expires=-1"},
         "alice at sip:a@10.0.0.1 for 3600",
         "<sip:a@10.0.0.1>;q=0.5;expires=3600"},
        {{kTo, kContact, "Expires: -1"}, "alice at sip:a@10.0.0.1 for 3600", "<sip:a@10.0.0.1>;expires=3600"},
        {{kTo, kContact, "Expires: Thu, 01 Dec 2044 16:00:00 GMT"},
         "alice at sip:a@10.0.0.1 for 3600",
         "<sip:a@10.0.0.1>;expires=3600"},
        {{kTo, R"(m: "A" <sip:10.0.0.1:5062;transport=udp>, <sip:other>)"},
         "alice at sip:10.0.0.1:5062 for 3600",
         R"("A" <sip:10.0.0.1:5062;transport=udp>;expires=3600)"},
        {{kTo, "Contact: <sip:+1;npdi@10.0.0.1;user=phone>"},
         "alice at sip:+1;npdi@10.0.0.1 for 3600",
         "<sip:+1;npdi@10.0.0.1;user=phone>;expires=3600"},
        {{kTo, "Contact: *", "Expires: 0"}, "alice at  for 0", ""},
        // Schemes compare without regard to case (RFC 3261 section 19.1.4).
        {{"To: <SIP:alice@example.org>", "Contact: <Sip:a@10.0.0.1>"},
         "alice at sip:a@10.0.0.1 for 3600",
         "<Sip:a@10.0.0.1>;expires=3600"},
    };
    for (const auto& [headers, binding, contact] : cases) {
        Register(headers);
        const SipText response = peer.Expect("200");
        EXPECT_EQ(response.Headers("Contact"), contact.empty() ? std::vector<std::string>() : std::vector{contact});
        EXPECT_EQ(response.Header("Expires") + response.Body(), "");
        EXPECT_EQ(users->TakeBinding(), binding);
    }
}

/// RFC 3261 section 10.3 step 6, and section 8.2.3 for a body; the host hears of none of them.
TEST_F(Registrar, RefusesAWildcardThatDoesNotStandAloneWithExpiresZeroAndABody) {
    const std::tuple<std::vector<std::string>, SipContent, std::string, std::string> cases[] = {
        {{kTo, "Contact: *"}, {}, "400 Invalid wildcard Contact", ""},
        {{kTo, "Contact: *", "Expires: 3600"}, {}, "400 Invalid wildcard Contact", ""},
        {{kTo, "Contact: *, <sip:a@10.0.0.1>", "Expires: 0"}, {}, "400 Invalid wildcard Contact", ""},
        {{kTo, kContact, "m: *", "Expires: 0"}, {}, "400 Invalid wildcard Contact", ""},
        {{kTo, kContact}, {{"Content-Type: text/plain"}, "hello"}, "415", "Accept: \r\n"},
    };
    for (const auto& [headers, content, status, header] : cases) {
        SCOPED_TRACE(headers.at(1));
        Register(headers, content);
        const SipText response = peer.Expect(status);
        EXPECT_THAT(response.text, HasSubstr("\r\n" + header));
        EXPECT_EQ(response.Header("Contact"), "");
        EXPECT_EQ(users->TakeBinding(), "");
    }
}

TEST_F(Registrar, AnswersOnceAsTheHostSays) {
    const std::tuple<long, const char*, const char*, LogLevel> cases[] = {
        {0, "200", "user registered at 'sip:a@10.0.0.1' (expires = 3600S)", LogLevel::Info},
        {-1, "200", "user re-registered at 'sip:a@10.0.0.1'", LogLevel::Verbose},
        {403, "403", "cannot register user, status code 403", LogLevel::Warning},
        {180, "500", "status code 180", LogLevel::Warning},
        {-2, "500", "status code -2", LogLevel::Warning},
        {(1L << 32) + 200, "500", "status code 4294967496", LogLevel::Warning},
    };
    for (const auto& [verdict, status, text, level] : cases) {
        users->verdict = verdict;
        Register({kTo, kContact});
        EXPECT_EQ(peer.Expect(status).Header("Contact"),
                  std::string(status) == "200" ? "<sip:a@10.0.0.1>;expires=3600" : "");
        peer.ExpectNothing();
        EXPECT_THAT(host.log->Find(text),
                    ElementsAre(testing::FieldsAre(LogModule::Authorization, level, "alice", testing::_)));
    }
}

TEST_F(Registrar, IsAnnouncedToAProbe) {
    Send("OPTIONS", {kTo, "From: <sip:secretary@example.org>;tag=1"});
    EXPECT_THAT(peer.Expect("200").Header("Allow"), AllOf(HasSubstr("OPTIONS"), testing::EndsWith(", REGISTER")));
}

TEST_F(Registrar, Answers500ToWhatItOrTheHostCannotHandle) {
    users->result = E_FAIL;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{kTo}, "'Contact' header not found"},
        {{"To: <tel:1234>", kContact}, "invalid URI scheme in 'To' header"},
        {{kTo, "Contact: <sips:a@10.0.0.1>"}, "invalid URI scheme in 'Contact' header"},
        {{"To: <sip:example.org>", kContact}, "user not found in 'To' header"},
        {{kTo, kContact},
         "registerServer->OnUserRegistered(userStr, contactStr, expires, &statusCode) failed: HRESULT = 0x80004005"},
    };
    for (const auto& [headers, error] : cases) {
        Register(headers);
        peer.Expect("500");
        EXPECT_TRUE(LoggedError("exception in RegisterServer::ProcessRegisterRequest " + error));
    }
}

}  // namespace
}  // namespace zelmo::test

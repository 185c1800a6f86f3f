#include <gtest/gtest.h>

#include "stack/sip/DigestClient.h"
#include "stack/sip/NonceIssuer.h"

namespace zelmo::stack::sip {
namespace {

using namespace std::chrono_literals;

TEST(Digest, ComputesTheExampleOfRfc2617) {
    const auto answer = AuthHeader::Parse(
        R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093",)"
        R"(URI = "/dir/index.html" ,qop=auth,nc=00000001, unknown="a,b=c", cnonce="0a4f113b")");
    EXPECT_EQ(DigestResponse(answer, "GET", "Circle Of Life"), "6629fae49393a05397450978507c4ef1");
}

TEST(Digest, NoValueBreaksOutOfItsQuotes) {
    AuthHeader header;
    header.realm = "a\", nonce=\"b\\\r\nEvil: 1";
    const AuthHeader reread = AuthHeader::Parse(header.ToString());
    EXPECT_EQ(reread.realm, "a\", nonce=\"b\\  Evil: 1");
    EXPECT_EQ(reread.nonce, "");
}

TEST(NonceIssuer, KnowsOnlyItsOwnNoncesAndOnlyForFiveMinutes) {
    const NonceIssuer issuer;
    const auto issued = NonceIssuer::Clock::now() + 1h;
    const std::string nonce = issuer.Issue(issued);
    EXPECT_NE(issuer.Issue(issued), nonce);
    EXPECT_TRUE(issuer.IsFresh(nonce, issued + 299s));
    EXPECT_FALSE(issuer.IsFresh(nonce, issued + 301s));
    EXPECT_FALSE(NonceIssuer().IsFresh(nonce, issued));
    for (size_t i = 0; i < nonce.size(); ++i) {
        std::string changed = nonce;
        changed[i] ^= 1;
        EXPECT_FALSE(issuer.IsFresh(changed, issued)) << changed;
        EXPECT_FALSE(issuer.IsFresh(nonce.substr(0, i), issued));
    }
}

class DigestClientTest : public testing::Test {
protected:
    static Message NewRequest() {
        const auto party = *NameAddress::ParseAddress("sip:bob@example.org");
        return Message::CreateRequest(party.uri, party, party, "call", {1, "INVITE"});
    }

    bool Challenge(int code, const std::vector<std::string>& challenges) {
        Message response = request_.CreateResponse(code);
        for (const std::string& challenge : challenges)
            response.Add(code == 407 ? "Proxy-Authenticate" : "WWW-Authenticate", challenge);
        return client_.Authorize(request_, response);
    }

    AuthHeader OnlyAnswer(const char* name) const {
        EXPECT_EQ(request_.FindAll(name).size(), 1);
        AuthHeader answer = AuthHeader::Parse(request_.Find(name).value_or(""));
        EXPECT_EQ(answer.response, DigestResponse(answer, "INVITE", "secret"));
        return answer;
    }

    DigestClient client_{Credential{"*", "alice", "secret"}};
    Message request_ = NewRequest();
};

TEST_F(DigestClientTest, AnswersAProxyAndThenTheServerBehindIt) {
    ASSERT_TRUE(Challenge(407, {R"(Digest realm="proxy", nonce="1", qop="auth-int, auth", opaque="o")"}));
    EXPECT_EQ(OnlyAnswer("Proxy-Authorization").nc, "00000001");
    ASSERT_TRUE(
        Challenge(401, {R"(Digest realm="r", nonce="2", algorithm=SHA-256)", R"(Digest realm="r", nonce="3")"}));

    const AuthHeader forProxy = OnlyAnswer("Proxy-Authorization");
    EXPECT_EQ(forProxy.qop + ' ' + forProxy.nc + ' ' + forProxy.opaque, "auth 00000002 o");
    const AuthHeader forServer = OnlyAnswer("Authorization");
    EXPECT_EQ(forServer.ToString(), R"(Digest username="alice", realm="r", nonce="3", uri="sip:bob@example.org", )"
                                    "response=\"" +
                                        forServer.response + '"');
}

TEST_F(DigestClientTest, AnswersAgainOnlyWhenTheNonceWasStaleAndNotForEver) {
    for (int request = 0; request < 2; ++request) {
        request_ = NewRequest();
        ASSERT_TRUE(Challenge(401, {R"(Digest realm="r", nonce="1")"}));
        EXPECT_FALSE(Challenge(401, {R"(Digest realm="r", nonce="2")"}));
        ASSERT_TRUE(Challenge(401, {R"(Digest realm="r", nonce="3", stale=TRUE)"}));
        EXPECT_EQ(OnlyAnswer("Authorization").nonce, "3");
        for (int round = 0; Challenge(401, {R"(Digest realm="r", nonce="4", stale=true)"}); ++round)
            ASSERT_LT(round, 10);
    }
}

TEST_F(DigestClientTest, LeavesAloneWhatItCannotAnswer) {
    client_ = DigestClient(Credential{"home", "alice", "secret"});
    for (const char* challenge : {R"(Digest realm="away", nonce="1")", R"(Basic realm="home")",
                                  R"(Digest realm="home", nonce="1", qop="auth-int")", ""})
        EXPECT_FALSE(Challenge(401, {challenge})) << challenge;
    EXPECT_FALSE(Challenge(403, {R"(Digest realm="home", nonce="1")"}));
    EXPECT_FALSE(request_.Find("Authorization"));
    EXPECT_TRUE(Challenge(401, {R"(Digest realm="HOME", nonce="1")"}));
}

}  // namespace
}  // namespace zelmo::stack::sip

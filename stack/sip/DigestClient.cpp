#include "stack/sip/DigestClient.h"

#include <algorithm>
#include <cstdio>

#include "stack/Random.h"
#include "stack/Text.h"

namespace zelmo::stack::sip {
namespace {

/// Enough for a few proxies and a stale nonce. It ends the game with a server that calls every nonce stale.
constexpr int kMostRounds = 5;
constexpr size_t kMostAnswers = 16;
constexpr size_t kCnonceLength = 16;

struct HeaderNames {
    std::string_view challenge;
    std::string_view answer;
};

constexpr HeaderNames kHeaderNames[] = {{"WWW-Authenticate", "Authorization"},
                                        {"Proxy-Authenticate", "Proxy-Authorization"}};

struct Answer {
    std::string_view headerName;
    AuthHeader value;
    bool isNew;
};

std::vector<Answer> AnswersIn(const Message& request) {
    std::vector<Answer> answers;
    for (const HeaderNames& names : kHeaderNames) {
        for (const std::string& value : request.FindAll(names.answer))
            answers.push_back({names.answer, AuthHeader::Parse(value), false});
    }
    return answers;
}

bool OffersQopAuth(std::string_view options) {
    while (!options.empty()) {
        if (EqualsIgnoringCase(Trim(TakeUntil(options, ",")), "auth"))
            return true;
    }
    return false;
}

AuthHeader BeginAnswer(const AuthHeader& challenge) {
    AuthHeader answer;
    answer.realm = challenge.realm;
    answer.nonce = challenge.nonce;
    answer.opaque = challenge.opaque;
    answer.algorithm = challenge.algorithm;
    if (!challenge.qop.empty()) {
        answer.qop = "auth";
        answer.cnonce = RandomToken(kCnonceLength);
    }
    return answer;
}

/// False when the challenge turns down an answer that the request has carried already.
bool Meet(const AuthHeader& challenge, std::string_view headerName, std::vector<Answer>& answers) {
    const auto earlier = std::ranges::find_if(answers, [&](const Answer& answer) {
        return answer.headerName == headerName && answer.value.realm == challenge.realm;
    });
    if (earlier == answers.end())
        answers.push_back({headerName, BeginAnswer(challenge), true});
    else if (EqualsIgnoringCase(challenge.stale, "true"))
        *earlier = {headerName, BeginAnswer(challenge), true};
    else
        return earlier->isNew;
    return true;
}

/// An answer that travels again gets the next nonce count, or its server would take it for a replay.
void Sign(AuthHeader& answer, const Message& request, const Credential& credential) {
    answer.username = credential.user;
    answer.uri = request.RequestUri().ToRequestUri();
    if (!answer.qop.empty()) {
        char count[sizeof "00000001"];
        std::snprintf(count, sizeof count, "%08x", ParseNumber(answer.nc, 16).value_or(0) + 1);
        answer.nc = count;
    }
    answer.response = DigestResponse(answer, request.Method(), credential.password);
}

}  // namespace

bool DigestClient::Authorize(Message& request, const Message& response) {
    if (!IsChallenge(response.Code()) || !credential_)
        return false;
    std::vector<Answer> answers = AnswersIn(request);
    rounds_ = answers.empty() ? 1 : rounds_ + 1;
    // A proxy that forked the request gathers challenges of both kinds in one response (RFC 3261 section 22.3).
    for (const HeaderNames& names : kHeaderNames) {
        for (const std::string& value : response.FindAll(names.challenge)) {
            const AuthHeader challenge = AuthHeader::Parse(value);
            if (CanAnswer(challenge) && (answers.size() >= kMostAnswers || !Meet(challenge, names.answer, answers)))
                return false;
        }
    }
    if (rounds_ > kMostRounds || std::ranges::none_of(answers, &Answer::isNew))
        return false;

    for (const HeaderNames& names : kHeaderNames)
        request.Remove(names.answer);
    for (Answer& answer : answers) {
        // The host may have put an answer of its own among its headers.
        if (answer.isNew || answer.value.username == credential_->user)
            Sign(answer.value, request, *credential_);
        request.Add(answer.headerName, answer.value.ToString());
    }
    return true;
}

bool DigestClient::CanAnswer(const AuthHeader& challenge) const {
    return challenge.IsDigest() && (challenge.algorithm.empty() || EqualsIgnoringCase(challenge.algorithm, "md5")) &&
           (challenge.qop.empty() || OffersQopAuth(challenge.qop)) &&
           (credential_->realm == Credential::kAnyRealm || EqualsIgnoringCase(credential_->realm, challenge.realm));
}

}  // namespace zelmo::stack::sip

#include "stack/sip/NonceIssuer.h"

#include "stack/Random.h"
#include "stack/Text.h"
#include "stack/sip/Digest.h"

// A nonce reads "MILLISECONDS.SALT.SIGNATURE".

namespace zelmo::stack::sip {
namespace {

constexpr size_t kMd5BlockSize = 64;
constexpr size_t kSaltLength = 16;

}  // namespace

NonceIssuer::NonceIssuer() : innerKey_(RandomToken(kMd5BlockSize)), outerKey_(RandomToken(kMd5BlockSize)) {}

std::string NonceIssuer::Issue(Clock::time_point now) const {
    const auto age = std::chrono::floor<std::chrono::milliseconds>(now - start_);
    const std::string text = std::to_string(age.count()) + '.' + RandomToken(kSaltLength);
    return text + '.' + Sign(text);
}

bool NonceIssuer::IsFresh(std::string_view nonce, Clock::time_point now) const {
    const size_t lastDot = nonce.rfind('.');
    if (lastDot == std::string_view::npos)
        return false;
    std::string_view text = nonce.substr(0, lastDot);
    if (!EqualsInConstantTime(nonce.substr(lastDot + 1), Sign(text)))
        return false;
    const std::chrono::milliseconds issued(*ParseNumber<int64_t>(TakeUntil(text, ".")));
    return now - (start_ + issued) <= kLifetime;
}

// HMAC's nested construction (RFC 2104), with two independent keys.
std::string NonceIssuer::Sign(std::string_view text) const {
    return Md5Hex(outerKey_ + Md5Hex(innerKey_ + std::string(text)));
}

bool EqualsInConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    volatile int difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference = difference | (a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace zelmo::stack::sip

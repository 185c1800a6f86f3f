#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zelmo::stack::sip {

/// Issues the nonces of digest challenges and knows them again for five minutes. A nonce carries its own time and a
/// signature, so nothing is stored and a flood of challenges displaces nobody's. It never changes once it is made, so
/// any thread may use it.
class NonceIssuer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kLifetime{5};

    NonceIssuer();

    std::string Issue(Clock::time_point now = Clock::now()) const;
    bool IsFresh(std::string_view nonce, Clock::time_point now = Clock::now()) const;

private:
    std::string Sign(std::string_view text) const;

    std::string innerKey_;
    std::string outerKey_;
    /// Times count from here, so that a nonce does not tell how long the machine has been up.
    Clock::time_point start_ = Clock::now();
};

/// A comparison whose duration does not tell how much of a guessed secret is right.
bool EqualsInConstantTime(std::string_view a, std::string_view b);

}  // namespace zelmo::stack::sip

#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tests/support/SipPeer.h"

namespace zelmo::test {

/// The remote party of the SIP target. It follows the dialog by what the gateway sends, and turns a script's text into
/// a datagram that reaches the live dialog or transaction, whose identifiers no fuzzer could guess.
///
/// Via, From, To, Call-ID and CSeq are added to a text that lacks them. In the text, "{Via}" and so on stand for their
/// values, "{n}" for the CSeq number, "{RAck}" for that of the last reliable response, "{Credentials}" for the right
/// answer to the last challenge, and "{Padding}" for a thousand bytes.
class ScriptedPeer {
public:
    static constexpr const char* kUser = "peer";
    static constexpr const char* kPassword = "secret";

    ScriptedPeer() { BeginDialog(); }

    void BeginDialog();
    std::string Request(std::string_view text);
    /// To the gateway's last request with that method.
    std::string Response(const std::string& method, std::string_view text);
    void Hear(const SipText& message);

private:
    using Values = std::map<std::string, std::string>;

    static std::string Complete(std::string_view text, const Values& headers, Values others);
    std::string Credentials(std::string_view method) const;

    int serial_ = 0;
    std::string callId_;
    std::string local_;
    std::string remote_;
    int lastInvite_ = 0;
    std::string rack_;
    std::string challenge_;
    std::map<std::string, SipText> requests_;  ///< The gateway's last, by method.
};

}  // namespace zelmo::test

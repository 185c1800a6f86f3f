#include "tests/fuzz/targets/ScriptedPeer.h"

#include "stack/Text.h"
#include "stack/sip/Digest.h"

namespace zelmo::test {
namespace {

constexpr size_t kPaddingBytes = 1000;

/// The peer's address in the gateway's request, with the tag that the peer gives it.
std::string Tagged(const std::string& address) {
    return address.find(";tag=") == std::string::npos ? address + ";tag=peer" : address;
}

std::string FirstWord(std::string_view text) {
    return std::string(stack::TakeUntil(text, " "));
}

}  // namespace

void ScriptedPeer::BeginDialog() {
    callId_ = "call-" + std::to_string(++serial_);
    local_ = "<sip:peer@127.0.0.3>;tag=peer";
    remote_ = "<sip:gateway@127.0.0.2>";
}

std::string ScriptedPeer::Request(std::string_view text) {
    const std::string method = FirstWord(text);
    const int number = method == "ACK" || method == "CANCEL" ? lastInvite_ : ++serial_;
    if (method == "INVITE")
        lastInvite_ = number;
    const std::string n = std::to_string(number);
    return Complete(text,
                    {{"Via", "SIP/2.0/UDP 127.0.0.3:5062;branch=z9hG4bK" + n},
                     {"From", local_},
                     {"To", remote_},
                     {"Call-ID", callId_},
                     {"CSeq", n + ' ' + method}},
                    {{"n", n}, {"RAck", rack_}, {"Credentials", Credentials(method)}});
}

std::string ScriptedPeer::Response(const std::string& method, std::string_view text) {
    const SipText& request = requests_[method];
    Values headers{{"To", Tagged(request.Header("To"))}};
    for (const char* name : {"Via", "From", "Call-ID", "CSeq"})
        headers[name] = request.Header(name);
    return Complete(text, headers, {{"n", FirstWord(request.Header("CSeq"))}});
}

void ScriptedPeer::Hear(const SipText& message) {
    const std::string method = FirstWord(message.text);
    if (method != "SIP/2.0") {
        requests_[method] = message;
        if (method != "INVITE")
            return;
        callId_ = message.Header("Call-ID");
        local_ = Tagged(message.Header("To"));
        remote_ = message.Header("From");
    } else if (const std::string challenge = message.Header("WWW-Authenticate"); !challenge.empty()) {
        challenge_ = challenge;
    } else if (message.Header("CSeq").ends_with("INVITE") && message.Header("Call-ID") == callId_) {
        remote_ = message.Header("To");
        if (const std::string rseq = message.Header("RSeq"); !rseq.empty())
            rack_ = rseq + ' ' + message.Header("CSeq");
    }
}

std::string ScriptedPeer::Complete(std::string_view text, const Values& headers, Values others) {
    const std::string_view whole = text;
    std::string datagram = std::string(stack::TakeUntil(text, "\n")) + '\n';
    for (const auto& [name, value] : headers) {
        if (whole.find('\n' + name + ':') == std::string_view::npos)
            datagram.append(name).append(": ").append(value).append("\r\n");
    }
    others.insert(headers.begin(), headers.end());
    others["Padding"].assign(kPaddingBytes, 'x');
    while (!text.empty()) {
        datagram += stack::TakeUntil(text, "{");
        const auto value = others.find(std::string(text.substr(0, text.find('}'))));
        if (value != others.end()) {
            datagram += value->second;
            stack::TakeUntil(text, "}");
        }
    }
    // A script need not end a message that has no body with an empty line.
    return datagram.find("\n\n") == std::string::npos ? datagram + '\n' : datagram;
}

std::string ScriptedPeer::Credentials(std::string_view method) const {
    if (challenge_.empty())
        return {};
    auto answer = stack::sip::AuthHeader::Parse(challenge_);
    answer.username = kUser;
    answer.uri = "sip:gateway@127.0.0.2";
    answer.response = DigestResponse(answer, method, kPassword);
    return answer.ToString();
}

}  // namespace zelmo::test

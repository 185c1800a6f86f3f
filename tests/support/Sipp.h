// SIPp as an independent peer, at 127.0.0.3:5062.
#pragma once

#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/SipPeer.h"

namespace zelmo::test {

/// Writes a SIPp scenario step by step. Texts may hold SIPp's own [keywords].
class SippScenario {
public:
    /// A request with the next CSeq.
    SippScenario& Send(const std::string& method, const SipContent& content = {});
    /// A request outside any dialog that answers the last 401.
    SippScenario& SendAuthorized(const std::string& method, const std::string& user, const std::string& password);
    /// These belong to the last INVITE that was sent.
    SippScenario& Ack();
    SippScenario& AckFailure();
    SippScenario& Cancel();

    /// Responds to the last request that was received.
    SippScenario& Respond(const std::string& status, const SipContent& content = {});
    /// Responds to the last INVITE that was received, whatever has come since.
    SippScenario& RespondToInvite(const std::string& status, const SipContent& content = {});

    /// Waits for a method or a status code. The message must match every pattern, a POSIX extended expression; the
    /// last pattern's first group, if it has one, becomes [$group].
    SippScenario& Expect(const std::string& what, const std::vector<std::string>& patterns = {});
    /// Waits for a request, and fails unless SIPp finds its digest right.
    SippScenario& ExpectAuthorized(const std::string& method, const std::string& user, const std::string& password);

    /// Goes on at the label if this request comes instead of what the next step expects.
    SippScenario& GoToOn(const std::string& method, const std::string& label);
    SippScenario& GoTo(const std::string& label);
    SippScenario& Label(const std::string& label);

    std::string Xml() const;

private:
    int NextSequence(const std::string& method);
    SippScenario& AddRequest(const std::string& method, int sequence, const std::string& branch, bool hasToTag,
                             const SipContent& content);
    SippScenario& AddResponse(const std::string& status, const std::string& transaction, const SipContent& content);
    SippScenario& AddMessage(std::string head, const SipContent& content);
    SippScenario& AddReceive(const std::string& what, std::string actions);

    std::string steps_;
    int sequence_ = 0;
    int inviteSequence_ = 0;
};

/// A running SIPp, which talks to the gateway at 127.0.0.2:5060.
class Sipp {
public:
    /// The arguments choose the scenario, the number of calls and the like.
    explicit Sipp(const std::vector<std::string>& arguments) : process_(Command(arguments), folder_.Path()) {}
    /// Runs one call, unless the arguments say otherwise.
    explicit Sipp(const SippScenario& scenario, const std::vector<std::string>& arguments = {})
        : process_(Command(Save(scenario, arguments)), folder_.Path()) {}

    /// For a SIPp that is to be called.
    [[nodiscard]] static bool WaitUntilListening();

    /// Waits for its end. Empty when every call went as the scenario says; otherwise all that SIPp has to tell.
    std::string Failure(std::chrono::seconds limit = std::chrono::seconds(60));

private:
    static std::vector<std::string> Command(const std::vector<std::string>& arguments);
    std::vector<std::string> Save(const SippScenario& scenario, std::vector<std::string> arguments) const;

    TemporaryFolder folder_;
    Process process_;
};

}  // namespace zelmo::test

/*
 * Builds SIPp scenarios as XML text and runs the sipp program on them. Each builder call appends
 * one or more steps to steps_, so the order of the calls is the order in which SIPp acts. Requests
 * also draw on two sequence numbers, the latest one and that of the last INVITE, which ACK and
 * CANCEL reuse. Xml wraps the steps into a document, which Sipp saves in its temporary folder
 * before it starts the process. Failure then waits for the process and turns a bad exit into
 * readable text.
 */
#include "tests/support/Sipp.h"

namespace zelmo::test {
namespace {

// The From of requests and the To of responses. The tag is fixed, so SIPp's end of the dialog has
// the same identity whichever side called.
const std::string kOwnAddress = "<sip:sipp@[local_ip]>;tag=sipp";

// A pattern ends up in a double-quoted XML attribute, where a bare quote would end the value early
// and a less-than sign is not allowed.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text)
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return escaped;
}

// The value runs from the colon to the end of the header, leading space included. Whoever writes
// it back must therefore put no space after the colon.
std::string RememberHeader(const std::string& header, const std::string& variable) {
    return R"(<ereg regexp=".*" search_in="hdr" header=")" + header + R"(:" assign_to=")" + variable + "\"/>\n";
}

}  // namespace

SippScenario& SippScenario::Send(const std::string& method, const SipContent& content) {
    return AddRequest(method, NextSequence(method), "request", true, content);
}

// SIPp replaces the keyword with a header computed from the challenge it kept, so a step that
// expects the 401 must come first. The request gets a fresh CSeq and no To tag.
SippScenario& SippScenario::SendAuthorized(const std::string& method, const std::string& user,
                                           const std::string& password) {
    return AddRequest(method, NextSequence(method), "request", false,
                      {{"[authentication username=" + user + " password=" + password + "]"}});
}

// An ACK for a success is a transaction of its own, so it keeps the INVITE's number but not its
// branch. After an INVITE with CSeq 1, whose branch ends in request1, this one ends in ack1.
SippScenario& SippScenario::Ack() {
    return AddRequest("ACK", inviteSequence_, "ack", true, {});
}

// An ACK for a failure belongs to the INVITE's own transaction, so number and branch both repeat:
// request1 again for an INVITE with CSeq 1.
SippScenario& SippScenario::AckFailure() {
    return AddRequest("ACK", inviteSequence_, "request", true, {});
}

// The peer finds the INVITE to cancel by its branch and number, so both repeat. The To has no tag,
// as in an INVITE that opens a call.
SippScenario& SippScenario::Cancel() {
    return AddRequest("CANCEL", inviteSequence_, "request", false, {});
}

SippScenario& SippScenario::Respond(const std::string& status, const SipContent& content) {
    return AddResponse(status, "[last_Via:]\n[last_CSeq:]\n", content);
}

// Works from the headers that Expect("INVITE") saved, so that step must come before. A later
// request, such as a CANCEL, replaces what [last_Via:] stands for but not these variables.
SippScenario& SippScenario::RespondToInvite(const std::string& status, const SipContent& content) {
    return AddResponse(status, "Via:[$inviteVia]\nCSeq:[$inviteCSeq]\n", content);
}

SippScenario& SippScenario::Expect(const std::string& what, const std::vector<std::string>& patterns) {
    std::string actions;
    for (const std::string& pattern : patterns) {
        // The first variable takes the whole match and the second the first group, so the second
        // is named only when the pattern has a parenthesis. Later patterns overwrite both.
        actions += R"(<ereg search_in="msg" check_it="true" regexp=")" + Escaped(pattern) + "\" assign_to=\"match" +
                   (pattern.find('(') == std::string::npos ? "" : ",group") + "\"/>\n";
    }
    return AddReceive(what, actions);
}

SippScenario& SippScenario::ExpectAuthorized(const std::string& method, const std::string& user,
                                             const std::string& password) {
    AddReceive(method, R"(<verifyauth assign_to="valid" username=")" + user + "\" password=\"" + password + "\"/>\n");
    // The inverse condition runs this step only when the digest check left the variable false. The
    // variable is named in both steps, so Xml needs no reference for it.
    steps_ += R"(<nop condexec="valid" condexec_inverse="true"><action><error message="wrong digest"/></action></nop>)";
    return *this;
}

// This step does not go through AddReceive, so an INVITE taken here fills none of the variables
// that RespondToInvite uses.
SippScenario& SippScenario::GoToOn(const std::string& method, const std::string& label) {
    steps_ += "<recv request=\"" + method + R"(" optional="true" next=")" + label + "\"/>\n";
    return *this;
}

SippScenario& SippScenario::GoTo(const std::string& label) {
    steps_ += "<nop next=\"" + label + "\"/>\n";
    return *this;
}

SippScenario& SippScenario::Label(const std::string& label) {
    steps_ += "<label id=\"" + label + "\"/>\n";
    return *this;
}

std::string SippScenario::Xml() const {
    // SIPp takes a variable that is named only once for a mistake.
    std::string references;
    for (const std::string variable : {"match", "group", "inviteVia", "inviteCSeq", "inviteFrom"}) {
        // Matches the names as they stand in assign_to: in "match,group" the comma finds the first
        // and the quote the second. A variable that AddReceive or Expect starts to assign must
        // join the list above.
        if (steps_.find(variable + '"') != std::string::npos || steps_.find(variable + ',') != std::string::npos)
            references += "<Reference variables=\"" + variable + "\"/>\n";
    }
    return "<?xml version=\"1.0\"?>\n<scenario name=\"test\">\n" + steps_ + references + "</scenario>\n";
}

// Counts before use, so the first request has CSeq 1. After an INVITE and an INFO the next number
// is 3, while Ack still uses 1.
int SippScenario::NextSequence(const std::string& method) {
    ++sequence_;
    if (method == "INVITE")
        inviteSequence_ = sequence_;
    return sequence_;
}

SippScenario& SippScenario::AddRequest(const std::string& method, int sequence, const std::string& branch,
                                       bool hasToTag, const SipContent& content) {
    const std::string number = std::to_string(sequence);
    // SIPp learns the peer's tag from responses only.
    const bool wasCalled = steps_.starts_with("<recv request=\"INVITE");
    // When the scenario's first step receives an INVITE, the peer's address and tag come from that
    // INVITE's From, whose saved value brings its own leading space.
    const std::string to =
        wasCalled ? "[$inviteFrom]" : " <sip:gateway@[remote_ip]>" + std::string(hasToTag ? "[peer_tag_param]" : "");
    // The process and call numbers keep branches of different runs and calls apart; the CSeq
    // number does so within a call.
    return AddMessage(method + " sip:gateway@[remote_ip] SIP/2.0\n" +
                          "Via: SIP/2.0/UDP [local_ip]:[local_port];branch=z9hG4bK-[pid]-[call_number]-" + branch +
                          number + '\n' + "From: " + kOwnAddress + "\nTo:" + to + "\nCSeq: " + number + ' ' + method +
                          '\n',
                      content);
}

SippScenario& SippScenario::AddResponse(const std::string& status, const std::string& transaction,
                                        const SipContent& content) {
    return AddMessage("SIP/2.0 " + status + '\n' + transaction + "[last_From:]\nTo: " + kOwnAddress + '\n', content);
}

SippScenario& SippScenario::AddMessage(std::string head, const SipContent& content) {
    for (const std::string& line : content.AllHeaders("sip:sipp@[local_ip]:[local_port]"))
        head += line + '\n';
    std::string body = content.body;
    // SIPp itself ends the lines of a message with CRLF, so the body goes in with bare line feeds.
    std::erase(body, '\r');
    // The empty line ends the headers, and SIPp fills in the length of what follows. CDATA lets
    // addresses keep their angle brackets.
    steps_ += "<send><![CDATA[\n" + head + "Call-ID: [call_id]\nContent-Length: [len]\n\n" + body + "]]></send>\n";
    return *this;
}

SippScenario& SippScenario::AddReceive(const std::string& what, std::string actions) {
    // Saved for RespondToInvite and for the To of later requests. A second INVITE overwrites the
    // values.
    if (what == "INVITE")
        actions += RememberHeader("Via", "inviteVia") + RememberHeader("CSeq", "inviteCSeq") +
                   RememberHeader("From", "inviteFrom");
    // A leading digit makes it a response: "180" waits for a status, "BYE" for a request. The text
    // must not be empty. On a 401, auth makes SIPp keep the challenge for SendAuthorized.
    steps_ += (std::isdigit(what.front()) ? "<recv response=\"" : "<recv request=\"") + what +
              (what == "401" ? R"(" auth="true">)" : "\">") +
              (actions.empty() ? "" : "<action>\n" + actions + "</action>") + "</recv>\n";
    return *this;
}

bool Sipp::WaitUntilListening() {
    // Must agree with the address and port that Command passes to SIPp.
    return WaitUntilUdpPortIsOpen("127.0.0.3", 5062);
}

std::string Sipp::Failure(std::chrono::seconds limit) {
    const int exitCode = process_.Wait(limit);
    if (exitCode == 0)
        return "";
    return "SIPp ended with " + std::to_string(exitCode) + ":\n" + process_.Output() + ReadTextFile(folder_ / "errors");
}

std::vector<std::string> Sipp::Command(const std::vector<std::string>& arguments) {
    // A message that stays away for 20 s ends the call with an error, well within the 60 s that
    // Failure waits by default. The error file has a relative name, and Failure looks for it in
    // folder_.
    std::vector<std::string> command{"sipp",     "127.0.0.2:5060", "-i",    "127.0.0.3",  "-p",          "5062",
                                     "-nostdin", "-recv_timeout",  "20000", "-trace_err", "-error_file", "errors"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Runs while process_ is being initialized, so folder_ must stay declared before process_.
std::vector<std::string> Sipp::Save(const SippScenario& scenario, std::vector<std::string> arguments) const {
    WriteTextFile(folder_ / "scenario.xml", scenario.Xml());
    // Put in front, so that a later -m from the caller takes effect instead of the single call.
    arguments.insert(arguments.begin(), {"-sf", "scenario.xml", "-m", "1"});
    return arguments;
}

}  // namespace zelmo::test

// A SIP peer that a test scripts message by message. It shares no code with the stack.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelmo::test {

/// A SIP message as it was on the wire.
struct SipText {
    std::string text;
    /// Where it came from, as "127.0.0.2:5060"; empty for one that was made here.
    std::string source = {};

    std::string StartLine() const { return text.substr(0, text.find('\r')); }
    /// The value of the first header with exactly this name; empty when there is none.
    std::string Header(const std::string& name) const;
    std::vector<std::string> Headers(const std::string& name) const;
    std::string Body() const { return text.substr(text.find("\r\n\r\n") + 4); }
};

/// What a message has beyond the headers of its dialog. A Contact or Content-Type here replaces the usual one.
struct SipContent {
    std::vector<std::string> headers = {};
    std::string body = {};

    /// With the usual ones.
    std::vector<std::string> AllHeaders(const std::string& contact) const;
};

/// A valid SDP that its audio port tells apart from others. Its connection is at the host, an address or a name.
std::string Sdp(int port, const std::string& host = "127.0.0.3");

/// Whom a peer talks to.
struct SipDestination {
    std::string user = "gateway";
    std::string host = "127.0.0.2";
    int port = 5060;

    std::string Uri() const { return "sip:" + user + '@' + host + ':' + std::to_string(port); }
};

/// Talks to one destination, the gateway unless told otherwise, in one dialog at a time.
class SipPeer {
public:
    explicit SipPeer(const std::string& host = "127.0.0.3", int port = 5062, SipDestination destination = {});
    SipPeer(const SipPeer&) = delete;
    ~SipPeer();

    std::string Uri() const { return "sip:peer@" + address_; }
    int Socket() const { return socket_; }

    void Send(const std::string& packet) const;
    /// Hears only what comes from the destination's address and port, as a client with a connected socket does.
    void Connect();
    /// Every address that a message came from, repeats and 100 Trying included.
    const std::set<std::string>& Sources() const { return sources_; }

    /// Forgets the dialog, so that the next request begins another.
    void NewCall();
    /// The next request of the dialog, not yet sent.
    SipText Compose(const std::string& method, const SipContent& content = {});
    SipText Request(const std::string& method, const SipContent& content = {});
    /// The status is code and reason.
    SipText Respond(const SipText& request, const std::string& status, const SipContent& content = {});
    void Ack(const SipText& response, const SipContent& content = {});
    void Cancel(const SipText& invite);

    /// The next message, passing over repeats, and over 100 Trying unless that is asked for. Throws unless its start
    /// line begins with the text, in which a status code needs no "SIP/2.0".
    SipText Expect(const std::string& start);
    /// What the gateway has sent by the time that it has answered one more request, passing over repeats and 100
    /// Trying: the first message, or nothing. Expect gives the others.
    std::optional<SipText> Poll();
    /// Throws if the gateway has sent anything new by the time that it has answered one more request.
    void ExpectNothing();
    /// How often the message has come, once the gateway has caught up.
    int CopiesOf(const SipText& message);

    /// The tag of its responses and requests; change it to play another fork.
    std::string tag = "peer-tag";
    /// Runs over and over while it waits, for a test in which no other thread handles the events.
    std::function<void()> whileWaiting;

private:
    std::string RequestLine(const std::string& method) const;
    std::string NewVia();
    SipText Finish(std::string head, const SipContent& content) const;
    SipText ReceiveNew();
    /// From the socket, passing over repeats.
    SipText Receive();
    void Learn(const SipText& message);

    const std::string address_;
    const SipDestination destination_;
    int socket_;
    int serial_ = 0;
    std::string callId_;
    std::string local_;
    std::string remote_;
    std::map<std::string, int> copies_;
    /// What came ahead of the answer to a probe of Poll's.
    std::deque<SipText> early_;
    std::set<std::string> sources_;
};

}  // namespace zelmo::test

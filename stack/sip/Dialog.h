#pragma once

#include "stack/sip/DigestClient.h"
#include "stack/sip/Endpoint.h"

namespace zelmo::stack::sip {

class IncomingRequest;

/// What a dialog is used for (RFC 5057): a call, or the subscription of a transfer. Called under the SIP lock.
class DialogUsage {
public:
    virtual ~DialogUsage() = default;

    /// True when this usage takes the request, and so sees to its answer.
    virtual bool ReceiveRequest(const std::shared_ptr<IncomingRequest>& request) = 0;
    virtual void ReceiveAck(const Message& /*ack*/) {}
    /// The endpoint is closing: ends without a word to anyone.
    virtual void Abandon() = 0;
    /// After Abandon, with no lock held: lets go of what it keeps for its user, which may be the host's.
    virtual void Forget() {}
};

/// The other end of a dialog. A forked INVITE has several until one of them answers.
struct Peer {
    /// With its tag, once that is known.
    NameAddress address;
    Uri target;
    /// False while the target is only where the first request was sent.
    bool hasContact = false;
    std::vector<std::string> routeSet = {};
    std::optional<uint32_t> sequence = {};
    /// The RSeq of its last reliable provisional response.
    std::optional<uint32_t> responseSequence = {};
};

/// A dialog (RFC 3261 section 12). The endpoint keeps it for as long as it has a usage; the SIP lock guards it.
class Dialog : public std::enable_shared_from_this<Dialog> {
public:
    /// How many forks of one INVITE are remembered.
    static constexpr size_t kMostForks = 16;

    /// The texts of a dialog that we begin. Each may be a bare URI, or have a display name and angle brackets.
    struct Addresses {
        std::string local;
        std::string localContact;
        std::string remote;
        std::string target;
    };

    static Status CreateAsClient(std::shared_ptr<Endpoint> endpoint, const Addresses& addresses,
                                 std::shared_ptr<Dialog>& dialog);
    static Status CreateAsServer(std::shared_ptr<Endpoint> endpoint, const Message& request,
                                 std::string_view localContact, std::shared_ptr<Dialog>& dialog);

    Endpoint& GetEndpoint() const { return *endpoint_; }
    const std::string& LocalTag() const { return localTag_; }
    const Peer& Remote() const { return peers_.front(); }
    Peer& Remote() { return peers_.front(); }
    void SetCredential(Credential credential) { credentials_ = DigestClient(std::move(credential)); }

    void AddUsage(std::shared_ptr<DialogUsage> usage);
    void RemoveUsage(const DialogUsage& usage);
    /// Abandons every usage.
    std::vector<std::shared_ptr<DialogUsage>> Abandon();

    /// A request with the next CSeq.
    Message CreateRequest(std::string_view method) {
        return CreateRequest({++sequence_, std::string(method)}, Remote());
    }
    Message CreateRequest(std::string_view method, const Peer& peer) {
        return CreateRequest({++sequence_, std::string(method)}, peer);
    }
    Message CreateRequest(const CSeq& sequence, const Peer& peer) const;
    Message CreateResponse(const Message& request, int code, std::string_view reason = {}) const;

    /// Sends the request, and again with credentials when it is challenged. The handler gets the one final response.
    Status Send(const Message& request, ResponseHandler handler = nullptr);
    /// Gives the request credentials and the next CSeq, if the response is a challenge that can be answered.
    bool AnswerChallenge(Message& request, const Message& response);
    /// Gives a request that is to be sent again the next CSeq.
    void Renumber(Message& request);

    /// The sender of a response to the first INVITE.
    Peer PeerOf(const Message& response) const;
    /// Makes the sender of a response to the first INVITE the remote party; a 2xx makes it so for good.
    void Establish(const Message& response);
    /// Forgets the early dialogs of an INVITE that is about to be sent again.
    void Restart(const Message& invite);
    void RefreshTarget(const Message& message);

    bool Owns(const Message& request) const;
    /// Whether the request that began this dialog has come again along another path (RFC 3261 section 8.2.2.2).
    bool BeganWith(const Message& request) const;
    void Receive(const Message& request);

private:
    Dialog(std::shared_ptr<Endpoint> endpoint, std::string callId, NameAddress local, const NameAddress& contact,
           Peer remote);

    std::vector<Peer>::iterator FindPeer(const std::string& tag);

    const std::shared_ptr<Endpoint> endpoint_;
    const std::string callId_;
    const std::string localTag_;
    NameAddress local_;
    const std::string contact_;
    std::vector<Peer> peers_;  ///< The remote party first, then the other forks.
    uint32_t sequence_;
    std::optional<uint32_t> firstRemoteSequence_;
    DigestClient credentials_;
    std::vector<std::shared_ptr<DialogUsage>> usages_;
};

}  // namespace zelmo::stack::sip

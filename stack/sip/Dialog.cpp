#include "stack/sip/Dialog.h"

#include <algorithm>

#include "stack/Random.h"
#include "stack/sip/IncomingRequest.h"
#include "stack/sip/RequestChecks.h"

namespace zelmo::stack::sip {
namespace {

constexpr size_t kTagLength = 16;
/// Small enough for peers that keep a CSeq in 16 bits.
constexpr uint32_t kFirstSequenceLimit = 0x7FFF;

/// The requests that may refresh a session (RFC 4028), and so say what we support.
bool RefreshesSession(std::string_view method) {
    return method == "INVITE" || method == "UPDATE";
}

bool CarriesContact(std::string_view method) {
    return method == "INVITE" || method == "UPDATE" || method == "REFER" || method == "SUBSCRIBE" || method == "NOTIFY";
}

void TakeTarget(Peer& peer, const Message& message) {
    if (const auto contact = message.Contact()) {
        peer.target = contact->uri;
        peer.hasContact = true;
    }
}

}  // namespace

Status Dialog::CreateAsClient(std::shared_ptr<Endpoint> endpoint, const Addresses& addresses,
                              std::shared_ptr<Dialog>& dialog) {
    const auto local = NameAddress::ParseAddress(addresses.local);
    const auto contact = NameAddress::ParseAddress(addresses.localContact);
    const auto remote = NameAddress::ParseAddress(addresses.remote);
    const auto target = NameAddress::ParseAddress(addresses.target);
    if (!local || !contact || !remote || !target)
        return Status::SipInvalidUri;
    dialog.reset(new Dialog(std::move(endpoint), RandomToken(), *local, *contact, {*remote, target->uri}));
    return Status::Success;
}

Status Dialog::CreateAsServer(std::shared_ptr<Endpoint> endpoint, const Message& request, std::string_view localContact,
                              std::shared_ptr<Dialog>& dialog) {
    const auto contact = NameAddress::ParseAddress(localContact);
    const auto target = request.Contact();
    if (!contact || !target)
        return Status::SipInvalidUri;
    const Peer remote{request.From(), target->uri, true, request.FindAll("Record-Route"), request.Sequence().number};
    dialog.reset(new Dialog(std::move(endpoint), request.CallId(), request.To(), *contact, remote));
    dialog->firstRemoteSequence_ = remote.sequence;
    return Status::Success;
}

Dialog::Dialog(std::shared_ptr<Endpoint> endpoint, std::string callId, NameAddress local, const NameAddress& contact,
               Peer remote)
    : endpoint_(std::move(endpoint)),
      callId_(std::move(callId)),
      localTag_(RandomToken(kTagLength)),
      local_(std::move(local)),
      contact_(contact.ToString()),
      peers_{std::move(remote)},
      sequence_(RandomNumber() % kFirstSequenceLimit) {
    local_.parameters.Set("tag", localTag_);
}

void Dialog::AddUsage(std::shared_ptr<DialogUsage> usage) {
    if (usages_.empty())
        endpoint_->dialogs_.emplace(callId_, shared_from_this());
    usages_.push_back(std::move(usage));
}

void Dialog::RemoveUsage(const DialogUsage& usage) {
    std::erase_if(usages_, [&](const auto& held) { return held.get() == &usage; });
    if (!usages_.empty())
        return;
    const auto [first, last] = endpoint_->dialogs_.equal_range(callId_);
    const auto entry = std::find_if(first, last, [&](const auto& pair) { return pair.second.get() == this; });
    if (entry != last)
        endpoint_->dialogs_.erase(entry);
}

std::vector<std::shared_ptr<DialogUsage>> Dialog::Abandon() {
    auto usages = std::exchange(usages_, {});
    for (const auto& usage : usages)
        usage->Abandon();
    return usages;
}

Message Dialog::CreateRequest(const CSeq& sequence, const Peer& peer) const {
    Message request = Message::CreateRequest(peer.target, local_, peer.address, callId_, sequence);
    request.SetRouteSet(peer.routeSet);
    if (CarriesContact(sequence.method))
        request.Add("Contact", contact_);
    if (RefreshesSession(sequence.method))
        request.Add(endpoint_->Capabilities());
    return request;
}

Message Dialog::CreateResponse(const Message& request, int code, std::string_view reason) const {
    Message response = request.CreateResponse(code, reason);
    if (code == kTrying || IsFailure(code))
        return response;
    if (CarriesContact(request.Method()))
        response.Add("Contact", contact_);
    if (RefreshesSession(request.Method()))
        response.Add(endpoint_->Capabilities());
    return response;
}

Status Dialog::Send(const Message& request, ResponseHandler handler) {
    return endpoint_->SendRequest(
        request, [self = shared_from_this(), request, handler = std::move(handler)](const Message& response) {
            if (IsProvisional(response.Code()))
                return;
            Message again = request;
            if (self->AnswerChallenge(again, response) && self->Send(again, handler) == Status::Success)
                return;
            if (handler)
                handler(response);
        });
}

bool Dialog::AnswerChallenge(Message& request, const Message& response) {
    if (!credentials_.Authorize(request, response))
        return false;
    Renumber(request);
    return true;
}

void Dialog::Renumber(Message& request) {
    request.Set("CSeq", CSeq{++sequence_, request.Method()}.ToString());
}

Peer Dialog::PeerOf(const Message& response) const {
    Peer peer{response.To(), Remote().target, false, response.FindAll("Record-Route")};
    std::ranges::reverse(peer.routeSet);
    TakeTarget(peer, response);
    return peer;
}

void Dialog::Establish(const Message& response) {
    Peer peer = PeerOf(response);
    const std::string tag = peer.address.Tag();
    if (tag.empty() && IsProvisional(response.Code()))
        return;
    if (const auto known = FindPeer(tag); known != peers_.end()) {
        if (!peer.hasContact) {
            peer.target = known->target;
            peer.hasContact = known->hasContact;
        }
        peer.sequence = known->sequence;
        peer.responseSequence = known->responseSequence;
        peers_.erase(known);
    }
    peers_.insert(peers_.begin(), std::move(peer));
    peers_.resize(IsSuccess(response.Code()) ? 1 : std::min(peers_.size(), kMostForks));
}

void Dialog::Restart(const Message& invite) {
    peers_ = {Peer{invite.To(), invite.RequestUri()}};
}

void Dialog::RefreshTarget(const Message& message) {
    const NameAddress sender = message.IsRequest() ? message.From() : message.To();
    if (const auto peer = FindPeer(sender.Tag()); peer != peers_.end())
        TakeTarget(*peer, message);
}

bool Dialog::Owns(const Message& request) const {
    const std::string tag = request.From().Tag();
    return request.To().Tag() == localTag_ &&
           std::ranges::any_of(peers_, [&](const Peer& peer) { return peer.address.Tag() == tag; });
}

bool Dialog::BeganWith(const Message& request) const {
    return firstRemoteSequence_ == request.Sequence().number && Remote().address.Tag() == request.From().Tag();
}

void Dialog::Receive(const Message& request) {
    // A usage may leave while it is called.
    const auto usages = usages_;
    if (request.Method() == "ACK") {
        for (const auto& usage : usages)
            usage->ReceiveAck(request);
        return;
    }
    const auto incoming = std::make_shared<IncomingRequest>(shared_from_this(), request);
    if (request.Method() == "CANCEL") {
        incoming->Respond(kCallDoesNotExist);
        return;
    }
    // The checks of RFC 3261 section 8.2 come first, the method's ahead of the others, and only then the order of the
    // request in the dialog (section 12.2.2).
    auto refusal = CheckMethod(*endpoint_, request);
    if (!refusal)
        refusal = Inspect(*endpoint_, request);
    if (refusal) {
        incoming->Respond(*refusal);
        return;
    }
    auto& lastSequence = FindPeer(request.From().Tag())->sequence;
    const uint32_t sequence = request.Sequence().number;
    if (lastSequence && sequence <= *lastSequence) {
        incoming->Respond(kServerInternalError, "Invalid CSeq");
        return;
    }
    lastSequence = sequence;
    if (std::ranges::none_of(usages, [&](const auto& usage) { return usage->ReceiveRequest(incoming); }))
        incoming->Respond(RefuseUnsubscribed(request).value_or(CreateResponse(request, kServerInternalError)));
}

std::vector<Peer>::iterator Dialog::FindPeer(const std::string& tag) {
    return std::ranges::find_if(peers_, [&](const Peer& peer) { return peer.address.Tag() == tag; });
}

}  // namespace zelmo::stack::sip

#include "stack/sip/Registration.h"

#include <algorithm>
#include <utility>

#include "stack/Random.h"
#include "stack/Text.h"

namespace zelmo::stack::sip {
namespace {

using std::chrono::seconds;

constexpr const char* kMethod = "REGISTER";
/// How long before its end a registration is refreshed, and also the shortest pause between two refreshes.
constexpr seconds kRefreshMargin{5};

std::optional<Message> BlankRequest(const Registration::Options& options) {
    const auto server = NameAddress::ParseAddress(options.serverUri);
    const auto to = NameAddress::ParseAddress(options.addressOfRecord);
    const auto contact = NameAddress::ParseAddress(options.contact);
    if (!server || server->uri.Host().empty() || !to || !contact)
        return std::nullopt;
    NameAddress from = *to;
    from.parameters.Set("tag", RandomToken());
    Message request = Message::CreateRequest(server->uri, from, *to, RandomToken(), {0, kMethod});
    request.Add("Contact", contact->ToString());
    return request;
}

bool IsSameContact(const Uri& a, const Uri& b) {
    return a.User() == b.User() && EqualsIgnoringCase(a.Host(), b.Host()) &&
           a.Port().value_or(kDefaultPort) == b.Port().value_or(kDefaultPort);
}

}  // namespace

Status Registration::Start(std::shared_ptr<Endpoint> endpoint, const Options& options, ResultHandler handler,
                           std::shared_ptr<Registration>& registration) {
    if (options.expires == 0 || !std::in_range<uint32_t>(options.expires) ||
        !std::in_range<uint32_t>(options.refreshInterval))
        return Status::InvalidArgument;
    std::optional<Message> blank = BlankRequest(options);
    if (!blank)
        return Status::SipInvalidUri;
    SocketAddress destination;
    if (const Status status = ResolveNextHop(*blank, destination); status != Status::Success)
        return status;

    const std::shared_ptr<Registration> started(
        new Registration(std::move(endpoint), options, std::move(*blank), std::move(handler)));
    const auto lock = started->endpoint_->Lock();
    const Status status = started->Begin(State::Registering, destination);
    if (status == Status::Success)
        registration = started;
    return status;
}

Registration::Registration(std::shared_ptr<Endpoint> endpoint, const Options& options, Message blank,
                           ResultHandler handler)
    : endpoint_(std::move(endpoint)),
      blank_(std::move(blank)),
      expires_(options.expires),
      refreshInterval_(options.refreshInterval),
      digest_(options.credential),
      handler_(std::make_shared<ResultHandler>(std::move(handler))),
      refresh_(endpoint_->Loop()) {}

Status Registration::Unregister() {
    const auto lock = endpoint_->Lock();
    if (endpoint_->Loop().IsClosed())
        return Status::InvalidOperation;
    refresh_.Stop();
    if (state_ == State::Idle)
        return Begin(State::Unregistering);
    if (state_ == State::Registering)
        state_ = State::WaitingToUnregister;
    return Status::Busy;
}

void Registration::Abandon() {
    std::shared_ptr<const ResultHandler> handler;
    const auto lock = endpoint_->Lock();
    handler.swap(handler_);
    refresh_.Stop();
}

Message Registration::NewRequest(State state) const {
    Message request = blank_;
    request.Add("Expires", std::to_string(state == State::Unregistering ? 0 : expires_.count()));
    return request;
}

Status Registration::Begin(State state, std::optional<SocketAddress> destination) {
    const Status status = Send(NewRequest(state), destination);
    if (status == Status::Success)
        state_ = state;
    return status;
}

void Registration::BeginOrReport(State state) {
    if (Begin(state) != Status::Success)
        Report(StatusLine::Of(kServiceUnavailable));
}

Status Registration::Send(Message request, std::optional<SocketAddress> destination) {
    request.Set("CSeq", CSeq{++lastSequenceNumber_, kMethod}.ToString());
    const auto receive = [self = shared_from_this(), request](const Message& response) {
        if (IsFinal(response.Code()))
            self->Receive(request, response);
    };
    return endpoint_->SendRequest(std::move(request), receive, destination);
}

void Registration::Receive(Message request, const Message& response) {
    if ((digest_.Authorize(request, response) || AskForLonger(request, response)) &&
        Send(std::move(request)) == Status::Success)
        return;
    const State ended = std::exchange(state_, State::Idle);
    Report({response.Code(), response.Reason()});
    if (ended == State::WaitingToUnregister)
        BeginOrReport(State::Unregistering);
    else if (ended == State::Registering && IsSuccess(response.Code()) && handler_)
        ScheduleRefresh(GrantedLifetime(response));
}

// Each retry asks for more than the last, so a registrar cannot keep it going for ever. An unregistration is not
// retried: its lifetime of 0 is what it is for. The retry starts without credentials, as their nonce count would have
// to be counted on.
bool Registration::AskForLonger(Message& request, const Message& response) {
    const auto least = ParseNumber(response.Find("Min-Expires").value_or(""));
    if (response.Code() != kIntervalTooBrief || state_ != State::Registering || !least || seconds(*least) <= expires_)
        return false;
    expires_ = seconds(*least);
    request = NewRequest(state_);
    return true;
}

void Registration::ScheduleRefresh(seconds granted) {
    if (granted == seconds::zero())
        return;
    const seconds beforeTheEnd = std::max(std::min(granted - kRefreshMargin, expires_), kRefreshMargin);
    refresh_.Start(refreshInterval_ != seconds::zero() ? refreshInterval_ : beforeTheEnd,
                   [this] { BeginOrReport(State::Registering); });
}

// The response lists the contacts of the user's other devices too (RFC 3261 section 10.2.4).
seconds Registration::GrantedLifetime(const Message& response) const {
    const Uri ours = blank_.Contact()->uri;
    for (const std::string& value : response.FindAll("Contact")) {
        const auto contact = NameAddress::Parse(value);
        if (!contact || !IsSameContact(contact->uri, ours))
            continue;
        if (const auto lifetime = ParseNumber(contact->parameters.Find("expires").value_or("")))
            return seconds(*lifetime);
    }
    return seconds(ParseNumber(response.Find("Expires").value_or("")).value_or(expires_.count()));
}

void Registration::Report(const StatusLine& result) {
    endpoint_->Loop().Post([self = shared_from_this(), result] {
        auto lock = self->endpoint_->Lock();
        const auto handler = self->handler_;
        lock.unlock();
        if (handler)
            (*handler)(result.code, result.reason);
    });
}

}  // namespace zelmo::stack::sip

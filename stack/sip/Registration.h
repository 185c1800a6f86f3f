#pragma once

#include "stack/sip/DigestClient.h"
#include "stack/sip/Endpoint.h"

namespace zelmo::stack::sip {

/// Keeps one contact registered with a registrar (RFC 3261 section 10.2). Any thread may call it.
class Registration : public std::enable_shared_from_this<Registration> {
public:
    struct Options {
        std::string serverUri;
        /// The From and the To.
        std::string addressOfRecord;
        std::string contact;
        /// The lifetime to ask for, in seconds.
        long expires = 0;
        /// The seconds from a success to its refresh; 0 refreshes shortly before the granted lifetime ends.
        long refreshInterval = 0;
        std::optional<Credential> credential;
    };

    /// Takes every final result except the challenges that the credential answers, as an event: no lock is held.
    using ResultHandler = std::function<void(int code, const std::string& reason)>;

    /// Sends the first REGISTER, for which it may wait for a name server. The caller holds no lock, and calls Abandon
    /// before it lets go of the registration.
    static Status Start(std::shared_ptr<Endpoint> endpoint, const Options& options, ResultHandler handler,
                        std::shared_ptr<Registration>& registration);

    /// Ends the refreshes and removes the contact. While a request is pending it gives Status::Busy, and the
    /// unregistration follows that request.
    Status Unregister();

    /// Ends the refreshes and the reports. What is under way, an unregistration above all, runs to its end.
    void Abandon();

private:
    enum class State {
        Idle,                 ///< Waits for the time to refresh, or for nothing.
        Registering,          ///< Waits for the answer to a registration or a refresh.
        WaitingToUnregister,  ///< The same, with an unregistration to follow.
        Unregistering,        ///< Waits for the answer to the unregistration.
    };

    Registration(std::shared_ptr<Endpoint> endpoint, const Options& options, Message blank, ResultHandler handler);

    Message NewRequest(State state) const;
    Status Begin(State state, std::optional<SocketAddress> destination = {});
    void BeginOrReport(State state);
    Status Send(Message request, std::optional<SocketAddress> destination = {});
    void Receive(Message request, const Message& response);
    bool AskForLonger(Message& request, const Message& response);
    void ScheduleRefresh(std::chrono::seconds granted);
    std::chrono::seconds GrantedLifetime(const Message& response) const;
    void Report(const StatusLine& result);

    const std::shared_ptr<Endpoint> endpoint_;
    /// What all requests share.
    const Message blank_;
    /// What is asked for; the registrar may want more (RFC 3261 section 10.2.8).
    std::chrono::seconds expires_;
    const std::chrono::seconds refreshInterval_;
    DigestClient digest_;
    /// Shared, so that the SIP lock is not held when the handler is copied or destroyed.
    std::shared_ptr<const ResultHandler> handler_;
    State state_ = State::Idle;
    uint32_t lastSequenceNumber_ = 0;
    Timer refresh_;
};

}  // namespace zelmo::stack::sip

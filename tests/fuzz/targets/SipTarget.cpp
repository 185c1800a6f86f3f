// Conversations with a live gateway. Once the host has left and every timer has run out, nothing may be alive.
//
// An input is a script. Each step begins with a line "#COMMAND [ARGUMENT]", and its text is the lines that follow:
//
//     #request            the peer sends the text as the next request of its dialog
//     #response METHOD    the peer sends the text as a response to the gateway's last such request
//     #datagram           the peer sends the text as it stands
//     #again              the peer repeats its last datagram
//     #dialog             the peer's next request begins another dialog
//     #wait SECONDS       that time passes
//
// ScriptedPeer says what it adds to a text, and every other command is ScriptedHost's.
#include "services/MediaGatewayCommon.h"
#include "stack/Text.h"
#include "stack/sip/Endpoint.h"
#include "tests/fuzz/targets/ScriptedHost.h"
#include "tests/fuzz/targets/ScriptedPeer.h"
#include "tests/fuzz/targets/Target.h"
#include "tests/stack/UdpPeer.h"

namespace zelmo::test {
namespace {

class SipTarget final : public Target {
public:
    void Run(std::span<const uint8_t> input) override {
        peer_ = {};
        lastDatagram_.clear();
        Play(AsText(input));
        CheckIdle();
        host_.EndInput();
    }

    std::string_view StepOpening() const override { return "#"; }

private:
    void Play(std::string_view script) {
        ScriptedHost application(host_);
        for (stack::TakeUntil(script, "#"); !script.empty();) {
            std::string_view text = script.substr(0, std::min(script.find("\n#"), script.size() - 1) + 1);
            script.remove_prefix(std::min(text.size() + 1, script.size()));
            std::string_view argument = stack::TakeUntil(text, "\n");
            const std::string_view command = stack::TakeUntil(argument, " ");
            const uint16_t number = stack::ParseNumber<uint16_t>(argument).value_or(0);
            if (command == "request")
                Send(peer_.Request(text));
            else if (command == "response")
                Send(peer_.Response(std::string(argument), text));
            else if (command == "datagram")
                Send(std::string(text));
            else if (command == "again")
                Send(lastDatagram_);
            else if (command == "dialog")
                peer_.BeginDialog();
            else if (command == "wait")
                endpoint_->Loop().SkipTime(std::chrono::seconds(number));
            else
                application.Do(command, number);
            HandleEvents();
        }
    }

    void Send(std::string datagram) {
        socket_.Send({datagram.begin(), datagram.end()}, gatewayAddress_);
        lastDatagram_ = std::move(datagram);
    }

    /// Until all is quiet, which takes several rounds when a script makes the gateway call itself. The host names of
    /// a peer's description are looked up on another thread, which fails at once here, and a call's events wait for it.
    void HandleEvents() {
        constexpr int kMostRounds = 1000;
        for (int round = 0; HandleEventsOnce() || AwaitLookups(); ++round)
            Check(round < kMostRounds, "the gateway does not talk to itself for ever");
    }

    /// Whether there were any.
    bool AwaitLookups() {
        if (endpoint_->LookupsInProgress() == 0)
            return false;
        Check(WaitUntil([&] { return endpoint_->LookupsInProgress() == 0; }), "every lookup ends");
        return true;
    }

    /// Whether the gateway has sent anything.
    bool HandleEventsOnce() {
        Check(host_->HandleEvents(0, nullptr, nullptr) == S_OK, "HandleEvents succeeds");
        bool hasSent = false;
        for (const SipTrace& trace : host_.log->SipTraces()) {
            if (trace.received)
                continue;
            hasSent = true;
            CheckLineEnds(trace.text);
            peer_.Hear({trace.text});
        }
        host_.log->Clear();
        return hasSent;
    }

    /// With a lone CR or LF, a sender could add headers of its own to what the gateway says.
    static void CheckLineEnds(std::string_view message) {
        const std::string_view head = message.substr(0, message.find("\r\n\r\n"));
        for (size_t at = 0; (at = head.find_first_of("\r\n", at)) != std::string_view::npos; at += 2)
            Check(head.substr(at, 2) == "\r\n", "every header is one line", message);
    }

    void RunOutTimers() {
        // Each timeout may start the next: a missing ACK a BYE, a subscription's end a NOTIFY.
        constexpr int kLongestChain = 50;
        HandleEvents();
        for (int round = 0; round < kLongestChain && endpoint_->Loop().TimerCount() > 0; ++round) {
            endpoint_->Loop().SkipTime(std::chrono::hours(1));
            HandleEvents();
        }
    }

    void CheckIdle() {
        // This waits only for the resolver's thread, whose lookups hold a share.
        const bool isIdle = WaitUntil([&] {
            RunOutTimers();
            return endpoint_.use_count() == idleShares_;
        });
        endpoint_->Dump(false);
        const std::string alive = host_.log->Find(" client transactions, ").back().text;
        Check(alive.ends_with(": 0 client transactions, 0 server transactions, 0 dialogs, 0 timers"), "an idle stack",
              alive);
        Check(isIdle, "no dialog or registration is left holding the endpoint");
    }

    FuzzedHost host_;
    const std::shared_ptr<stack::sip::Endpoint> endpoint_ = Services().sipEndpoint.Require();
    const long idleShares_ = endpoint_.use_count();
    const stack::SocketAddress gatewayAddress_ = Address("127.0.0.2", 5060);
    const UdpPeer socket_{"127.0.0.3", 5062};
    ScriptedPeer peer_;
    std::string lastDatagram_;
};

}  // namespace

std::unique_ptr<Target> MakeSipTarget() {
    return std::make_unique<SipTarget>();
}

}  // namespace zelmo::test

#include "gateway/SipStartup.h"

#include <thread>

#include "gateway/RequestDispatch.h"
#include "gateway/SIPMessagesLog.h"
#include "gateway/SipTransportHooks.h"
#include "gateway/calls/SIPUserAgent.h"
#include "platform/Network.h"
#include "services/Log.h"
#include "stack/Random.h"
#include "stack/sip/transfer/Subscription.h"

namespace zelmo {
namespace {

using stack::Status;

constexpr int kRandomPort = 0;
constexpr int kFirstRandomPort = 6000;
constexpr uint32_t kRandomPortCount = 13077;
constexpr uint32_t kRandomPortStepLimit = 1377;
constexpr int kMostRetries = 50;
constexpr std::chrono::milliseconds kRetryPause{200};

bool MayPass(Status status) {
    return status == Status::AddressInUse || status == Status::NetworkDown || status == Status::NetworkUnreachable;
}

/// The media and receiver threads start only once the transport is up. Until then the wait for a port is all there
/// is to watch, and their guarded objects would age for threads that do not exist yet: the watchdog would warn of
/// them, and end the process when their limits are shorter than the wait.
void ReportWaitForPort() {
    for (GuardedObject* object : {&signalizationThread, &mediaThreads, &mediaReceiverThreads})
        object->Report();
}

Status OpenOnPort(sip::Transport& transport, int port) {
    stack::SocketAddress local;
    const Status status = stack::pj_sockaddr_in_init(local, "", port);
    return status == Status::Success ? transport.Open(local) : status;
}

Status StartTransport(sip::Transport& transport, int configuredPort) {
    const bool isRandom = configuredPort == kRandomPort;
    int port =
        isRandom ? kFirstRandomPort + static_cast<int>(stack::RandomNumber() % kRandomPortCount) : configuredPort;
    for (int retries = 0;; ++retries) {
        const Status status = OpenOnPort(transport, port);
        if (!MayPass(status))
            return status;
        Log(LogModule::General, LogLevel::Error, nullptr,
            "cannot start UDP transport on local port %i (errorCode = %i)", port, stack::ToNumber(status));
        if (retries == kMostRetries)
            return status;
        ReportWaitForPort();
        std::this_thread::sleep_for(kRetryPause);
        if (isRandom)
            port += static_cast<int>(stack::RandomNumber() % kRandomPortStepLimit);
    }
}

}  // namespace

std::shared_ptr<sip::Endpoint> StartSipEndpoint(ISettings& settings) {
    sip::pjsip_udp_transport_set_send_filter(FilterSipPacket);
    sip::SetViaHook(ExternalSendCallback);
    std::shared_ptr<sip::Endpoint> endpoint;
    CheckPjStatus("pjsip_endpt_create() failed", sip::Endpoint::Create(platform::HostName(), endpoint));
    endpoint->AddCapability("Allow", "INFO");
    CheckPjStatus("unable to start UDP transport",
                  StartTransport(endpoint->Udp(), ReadIntSetting(settings, Setting::SipPort, sip::kDefaultPort)));
    Services().sipPort = endpoint->Udp().LocalAddress().port;
    return endpoint;
}

void RegisterSipModules(sip::Endpoint& endpoint) {
    SIPUserAgent::InitInviteModule(endpoint);
    sip::Subscription::AddCapabilities(endpoint);
    endpoint.SetRequestHandler(ProcessRXRequest);
    endpoint.Udp().SetMessageLog({SIPMessagesLog::OnRxMessage, SIPMessagesLog::OnTxMessage});
}

}  // namespace zelmo

// INFO, UPDATE, BYE and REFER inside a call.
#include "common/DelayMeasure.h"
#include "gateway/calls/CallReferee.h"
#include "gateway/calls/HostText.h"
#include "gateway/calls/SIPUserAgent.h"
#include "gateway/calls/TransferInitiator.h"
#include "services/Log.h"
#include "stack/sip/RequestChecks.h"

namespace zelmo {

HRESULT SIPUserAgent::SendInfo(BSTR body) {
    return Guarded("SIPUserAgent::SendInfo", [&] {
        const std::string name = Name();
        const ScopedDelay delay(DelayLog(), "SIPUserAgent::SendInfoInternal", name.c_str(), "sending INFO request", 20,
                                40);
        RequireArgument(body, "body", "SIPUserAgent::SendInfo");
        std::string text = ReadHostText(body, "body");
        Trace(name.c_str(), ">> SIPUserAgent::SendInfo() %s\r\n%s", name.c_str(), text.c_str());
        SendRequest("INFO", "application/dtmf-relay", std::move(text));
    });
}

HRESULT SIPUserAgent::SendUpdateRequest() {
    return Guarded("SIPUserAgent::SendUpdateRequest", [&] {
        const std::string name = Name();
        const ScopedDelay delay(DelayLog(), "SIPUserAgent::SendUpdateRequestInternal", name.c_str(), "sending UPDATE",
                                20, 20);
        Trace(nullptr, ">> SIPUserAgent::SendUpdate() %s", name.c_str());
        SendRequest("UPDATE");
    });
}

HRESULT SIPUserAgent::SendByeRequest() {
    return Guarded("SIPUserAgent::SendByeRequest", "SIPUserAgent::SendByeRequest", [&] {
        const std::string name = Name();
        Trace(nullptr, ">> SIPUserAgent::SendBye() %s", name.c_str());
        SendRequest("BYE");
        Log(LogModule::General, LogLevel::Info, nullptr, "call %s sent BYE", name.c_str());
    });
}

HRESULT SIPUserAgent::SendRefer(BSTR referTo, BSTR referredBy, IReferer* referer) {
    constexpr const char* kFunction = "SIPUserAgent::SendReferInternal";
    return Guarded("SIPUserAgent::SendRefer", [&] {
        const std::string name = Name();
        const ScopedDelay delay(DelayLog(), kFunction, name.c_str(), "sending REFER", 20, 20);
        Trace(nullptr, ">> SIPUserAgent::SendRefer(%s) %s", WideToAnsi(referTo).c_str(), name.c_str());
        const Session session = RequireSession();
        RequireArgument(referTo, "referTo", kFunction);
        sip::HeaderList headers{{"Refer-To", ReadHostLine(referTo, "Refer-To")}};
        if (referredBy)
            headers.push_back({"Referred-By", ReadHostLine(referredBy, "Referred-By")});
        const auto initiator = std::make_shared<TransferInitiator>(referer, GivenName() ? name.c_str() : nullptr);
        CheckPjStatus("pjsip_xfer_send_request() failed",
                      sip::TransferClient::Start(session->GetDialog(), headers,
                                                 std::bind_front(&TransferInitiator::OnEvsubStateChanged, initiator)));
        Log(LogModule::General, LogLevel::Debug, nullptr, "call %s transfer client subscription was created",
            name.c_str());
    });
}

void SIPUserAgent::SendRequest(const char* method, const char* contentType, std::string body) {
    CheckPjStatus("unable to send request", RequireSession()->SendRequest(method, contentType, std::move(body)));
}

ComPtr<ISIPUAManager> SIPUserAgent::RequireManager() const {
    auto manager = Manager();
    Assert(manager, "sipUAManager");
    return manager;
}

void SIPUserAgent::ProcessResponse(const sip::Message& response) {
    const std::string name = Name();
    const int code = response.Code();
    if (response.Method() == "UPDATE") {
        Trace(nullptr, "<< ISIPUAManager::OnUpdateTransactionEnded() %s status = %i (%s)", name.c_str(), code,
              response.Reason().c_str());
        RequireManager()->OnUpdateTransactionEnded(code, Bstr(response.Reason()));
    } else if (sip::IsSuccess(code)) {
        Log(LogModule::General, LogLevel::Debug, nullptr, "%s successfully sent DTMF with INFO: status = %i",
            name.c_str(), code);
    } else {
        Log(LogModule::General, LogLevel::Debug, nullptr, "%s failed to send DTMF with INFO: status = %i", name.c_str(),
            code);
    }
}

void SIPUserAgent::ProcessRequest(const std::shared_ptr<sip::IncomingRequest>& request) {
    const std::string& method = request->GetMessage().Method();
    if (method == "INFO") {
        ProcessInfo(*request);
    } else if (method == "UPDATE") {
        Trace(nullptr, "<< ISIPUAManager::OnReceivedUpdate() %s", Name().c_str());
        RequireManager()->OnReceivedUpdate();
    } else {
        const auto name = GivenName();
        ProcessReferRequest(name ? name->c_str() : nullptr, GetSession(), request, Manager().Get());
    }
}

void SIPUserAgent::ProcessInfo(const sip::IncomingRequest& request) {
    constexpr const char* kFunction = "SIPUserAgent::ProcessTransactionStateChanged";
    const ScopedDelay processing(DelayLog(), kFunction, nullptr, "processing SIP INFO", 100, 120);
    const std::string& body = request.GetMessage().Body();
    const auto refusal = sip::CheckBodyType(request.GetMessage(), {"application/dtmf-relay", "application/dtmf"});
    CheckPjStatus(nullptr,
                  refusal ? request.Respond(*refusal) : request.Respond(body.empty() ? sip::kBadRequest : sip::kOk));
    if (body.empty() || refusal)
        return;
    Trace(nullptr, "<< ISIPUAManager::OnReceivedInfo() %s\r\n%s", Name().c_str(), body.c_str());
    const ScopedDelay calling(DelayLog(), kFunction, nullptr, "calling sipUAManager->OnReceivedInfo()", 100, 120);
    RequireManager()->OnReceivedInfo(Bstr(body));
}

}  // namespace zelmo

#include "gateway/RegisterClient.h"

#include "common/Format.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicAddress.h"

namespace zelmo {
namespace {

using stack::Status;
using namespace stack::sip;

Registration::Options ReadOptions(const RegisterClient::Parameters& parameters) {
    Assert(parameters.serverUri, "serverURI != 0");
    Assert(parameters.serverAddress, "serverAddress != 0");
    Assert(parameters.toUri, "toURI != 0");
    Registration::Options options;
    options.serverUri = WideToAnsi(parameters.serverUri);
    options.addressOfRecord = WideToAnsi(parameters.toUri);
    options.contact = FormatString("sip:%s:%i", *GetPublicAddress(WideToAnsi(parameters.serverAddress).c_str()),
                                   Services().sipPort.load());
    options.expires = parameters.expires;
    options.refreshInterval = parameters.refreshInterval;
    if (parameters.user && parameters.password) {
        options.credential = {parameters.realm ? WideToAnsi(parameters.realm) : Credential::kAnyRealm,
                              WideToAnsi(parameters.user), WideToAnsi(parameters.password)};
    }
    return options;
}

}  // namespace

ComPtr<RegisterClient> RegisterClient::Create(const Parameters& parameters) {
    const Registration::Options options = ReadOptions(parameters);
    RequireArgument(parameters.handler, "handler", "RegisterClient::Create");
    const std::string name = WideToAnsi(parameters.name);
    const auto onResult = [handler = ComPtr(parameters.handler), name](int code, const std::string& reason) {
        OnRegisterCallback(*handler, name, code, reason);
    };

    std::shared_ptr<Registration> registration;
    CheckPjStatus(nullptr, Registration::Start(Services().sipEndpoint.Require(), options, onResult, registration));
    Log(LogModule::General, LogLevel::Info, nullptr, "created UAC registration '%s' to '%s' (contact = '%s')",
        name.c_str(), options.addressOfRecord.c_str(), options.contact.c_str());
    return ComPtr<RegisterClient>::Adopt(new RegisterClient(std::move(registration)));
}

HRESULT RegisterClient::Unregister() {
    return PublicMethod("RegisterClient::Unregister", [&] {
        if (const Status status = registration_->Unregister(); status != Status::Busy)
            CheckPjStatus("pjsip_regc_send() failed", status);
    });
}

void RegisterClient::OnRegisterCallback(IRegisterClientEventHandler& handler, const std::string& name, int code,
                                        const std::string& reason) {
    PublicMethod("RegisterClient::OnRegisterCallback", [&] {
        Log(LogModule::General, LogLevel::Info, nullptr, "UAC registration '%s' status = %i", name.c_str(), code);
        CheckHResult(handler.OnRegistrationStatus(code, Bstr(reason)), "hr");
    });
}

}  // namespace zelmo

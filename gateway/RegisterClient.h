#pragma once

#include <optional>

#include "services/ComObject.h"
#include "stack/sip/Registration.h"

namespace zelmo {

/// A registration with an outside registrar. Any thread may use it; its results come on the signalization thread.
class RegisterClient final : public ComObject<IRegisterClient> {
public:
    /// The arguments of BeginRegisterUAC, borrowed.
    struct Parameters {
        BSTR serverUri;
        BSTR serverAddress;
        BSTR toUri;
        long expires;
        long refreshInterval;
        BSTR user;
        BSTR password;
        BSTR realm;
        IRegisterClientEventHandler* handler;
        BSTR name;
    };

    /// Sends the first REGISTER, or raises.
    static ComPtr<RegisterClient> Create(const Parameters& parameters);

    HRESULT Unregister() override;

private:
    explicit RegisterClient(std::shared_ptr<stack::sip::Registration> registration)
        : ComObject("RegisterClient"), registration_(std::move(registration)) {}
    ~RegisterClient() override { registration_->Abandon(); }

    static void OnRegisterCallback(IRegisterClientEventHandler& handler, const std::string& name, int code,
                                   const std::string& reason);

    const std::shared_ptr<stack::sip::Registration> registration_;
};

}  // namespace zelmo

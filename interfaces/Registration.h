// Registration in both roles. The host's callbacks here come on the signalization thread, inside HandleEvents, with
// no lock held: they may call any method of any object, but not the gateway's Destroy.
#pragma once

#include "Bstr.h"
#include "Com.h"

namespace Zelmo_SIP {

/// A registration with an outside registrar. It is refreshed until it is unregistered or released.
struct IRegisterClient : IUnknown {
    static constexpr IID kIid{0x653F5CEF, 0x0ABF, 0x42FD, {0xA0, 0xDA, 0x74, 0xFA, 0x14, 0x87, 0x66, 0xDE}};

    /// Ends the registration; the handler is told the outcome.
    virtual HRESULT Unregister() = 0;
};

struct IRegisterClientEventHandler : IDispatch {
    /// The final result of the registration, of a refresh or of the unregistration.
    virtual HRESULT OnRegistrationStatus(long code, BSTR reason) = 0;
};

/// The verdicts of OnUserRegistered that accept; any other is the SIP status to refuse with.
namespace RegistrationVerdict {
inline constexpr long Registered = 0;
inline constexpr long Reregistered = -1;
}  // namespace RegistrationVerdict

/// The host's user table and location service.
struct IRegisterAuthServer : IDispatch {
    /// Stores the user's password as a new string, or null for an unknown user.
    virtual HRESULT GetUserPassword(BSTR user, BSTR* password) = 0;
    /// A REGISTER came; expires is in seconds, 0 to unregister. Stores the verdict in *statusCode.
    virtual HRESULT OnUserRegistered(BSTR user, BSTR contact, long expires, long* statusCode) = 0;
};

}  // namespace Zelmo_SIP

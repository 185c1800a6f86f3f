// Session descriptions, and their exchange as offers and answers. Host and gateway both implement all three.
#pragma once

#include "Bstr.h"
#include "Com.h"

namespace Zelmo_SIP {

/// An SDP text.
struct ISessionDescription : IUnknown {
    static constexpr IID kIid{0x8AFA2570, 0x5820, 0x4A60, {0xBE, 0x93, 0x92, 0x1C, 0xAF, 0xCE, 0xC9, 0xE3}};

    /// Gives a copy of the text. A host's object is asked on the thread that uses it and must not call back.
    virtual HRESULT GetText(BSTR* text) = 0;
    /// Never called; fails.
    virtual HRESULT Reserved4(void* /*ignored*/, void* /*ignored*/) { return E_FAIL; }
    /// Never called; fails.
    virtual HRESULT Reserved5(void* /*ignored*/) { return E_FAIL; }
};

struct ISDPAgent;

/// Where the answer to an offer goes.
struct ISDPOfferer : IUnknown {
    static constexpr IID kIid{0xECC95DD7, 0x3C04, 0x4DCB, {0xBA, 0xA1, 0x24, 0x67, 0x8D, 0x1C, 0xD3, 0xD5}};

    /// Answers with a SIP status, a description unless it refuses, and a reason or null. To the gateway, status 0
    /// stands for that of the last ChangeEarlyStatusUAS. The host is called on the signalization thread, and may call
    /// any method from there but Destroy. It is not called for a 401, a 407 or a timeout.
    virtual HRESULT Answer(ISDPAgent* answerer, ISessionDescription* answer, long status, BSTR reason) = 0;
};

/// One side of a call, to which offers are made.
struct ISDPAgent : IUnknown {
    static constexpr IID kIid{0x7AD376BB, 0xFFE5, 0x423B, {0xA5, 0x8D, 0x09, 0xAE, 0x69, 0x09, 0xBE, 0x6F}};

    /// Makes an offer, to be answered through the offerer now or later; a failure refuses it. The gateway sends it as
    /// a re-INVITE. The host is called on the signalization thread, and may call any method from there but Destroy.
    virtual HRESULT Offer(ISessionDescription* offer, ISDPOfferer* offerer) = 0;
    /// Never called; fails.
    virtual HRESULT NotImplemented() { return E_FAIL; }
};

}  // namespace Zelmo_SIP

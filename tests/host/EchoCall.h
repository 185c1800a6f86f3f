// Needs nothing but the host interfaces, so that the host whose speed and size are measured can use it too.
#pragma once

#include <mutex>

#include "interfaces/MediaGateway.h"

namespace zelmo::test {

using namespace Zelmo_SIP;

/// Answers an incoming call at once, and plays the caller's audio back to it through a DelayChannel.
class EchoCall : public Implements<ISIPUAManager, ISDPAgent, IRFC2833EventHandler> {
public:
    /// What the gateway has made for the call.
    struct Objects {
        ComPtr<ISIPUserAgent> agent;
        ComPtr<ILocalMediaTerm> rtp;
        ComPtr<ILocalMediaTerm> echo;

        void DestroyTerms() const {
            for (const auto& term : {rtp, echo}) {
                if (term)
                    term->Destroy();
            }
        }
    };

    EchoCall(IMediaGateway& gateway, ComPtr<ISettings> settings, ISIPUserAgent* agent)
        : gateway_(gateway), settings_(std::move(settings)), objects_{agent, nullptr, nullptr} {}

    Objects Share() {
        const std::lock_guard lock(mutex_);
        return objects_;
    }

    Objects GiveUp() {
        const std::lock_guard lock(mutex_);
        return std::exchange(objects_, {});
    }

    HRESULT Offer(ISessionDescription* offer, ISDPOfferer* offerer) override {
        ComPtr<ILocalRTPTerm> rtp;
        ComPtr<IDelayChannel> echo;
        ComPtr<ISessionDescription> answer;
        if (FAILED(gateway_.CreateLocalRTPTermOnRemoteSDPOffer(Bstr("caller"), settings_.Get(), this, offer,
                                                               MediaDirection::SendReceive, 0, 0, PayloadType::None,
                                                               PayloadType::None, rtp.Put())) ||
            FAILED(gateway_.CreateDelayChannel(Bstr("echo"), echo.Put())) ||
            FAILED(rtp->GetMediaSessionDescription(answer.Put())))
            return offerer->Answer(this, nullptr, 500, nullptr);
        Loop(rtp.As<ILocalMediaTerm>(), echo.As<ILocalMediaTerm>());
        return offerer->Answer(this, answer.Get(), 200, nullptr);
    }

    HRESULT OnStateChanged(CallState state, long, BSTR, BSTR, IMessageHeaders*) override {
        if (state == CallState::Disconnected)
            GiveUp().DestroyTerms();
        return S_OK;
    }

    HRESULT OnReceivedInfo(BSTR) override { return S_OK; }
    HRESULT OnReceivedUpdate() override { return S_OK; }
    HRESULT OnUpdateTransactionEnded(long, BSTR) override { return S_OK; }
    HRESULT OnReceivedRefer(BSTR, BSTR, IReferee*) override { return E_NOTIMPL; }
    HRESULT OnReceivedDigit(BSTR) override { return S_OK; }
    HRESULT OnReceivedFirstRtpPacket(BSTR, long) override { return S_OK; }

private:
    void Loop(const ComPtr<ILocalMediaTerm>& rtp, const ComPtr<ILocalMediaTerm>& echo) {
        rtp->CreateConnection(echo.Get(), Connection::Rx);
        echo->CreateConnection(rtp.Get(), Connection::Rx);
        const std::lock_guard lock(mutex_);
        objects_.rtp = rtp;
        objects_.echo = echo;
    }

    IMediaGateway& gateway_;
    const ComPtr<ISettings> settings_;
    std::mutex mutex_;
    Objects objects_;
};

}  // namespace zelmo::test

// Step 2: place or answer a call. The user agent is its SIP side and the RTP term its audio; the host carries the
// session descriptions (SDP) from the one to the other.
#pragma once

#include <atomic>

#include "Host.h"

/// One end of a call.
class Call : public Implements<ISIPUAManager, ISDPAgent, ISDPOfferer, IRFC2833EventHandler> {
public:
    Call(const Host& host, std::string name) : host_(host), name_(std::move(name)) {}

    /// Makes an RTP term, and sends its offer in an INVITE. The answer comes to Answer.
    void Dial(const std::string& address) {
        Check(host_.gateway->BeginCreateLocalRTPTermOnLocalSDPOffer(Bstr(name_), host_.settings.Get(), this,
                                                                    Bstr(address), PayloadType::None, PayloadType::Pcma,
                                                                    rtp_.Put()),
              "make an RTP term");
        ComPtr<ISessionDescription> offer;
        Check(rtp_->GetMediaSessionDescription(offer.Put()), "make an offer");

        const Bstr target(UriAt(address));
        ComPtr<ISDPAgent> remoteSdpAgent;  // Would take later offers, such as one that puts the call on hold.
        Say("calling " + target.Narrow());
        Check(host_.gateway->CreateInviteSessionUAC(
                  Bstr(name_), /*manager=*/this, host_.settings.Get(), /*localSdpAgent=*/this, offer.Get(),
                  /*offerer=*/this, /*localUri=*/nullptr, /*localUser=*/Bstr(name_), /*remoteUri=*/target, target,
                  /*remoteHost=*/Bstr(address), /*user=*/nullptr, /*password=*/nullptr, /*realm=*/nullptr,
                  /*headers=*/nullptr, remoteSdpAgent.Put(), agent_.Put()),
              "place the call");
    }

    /// Keeps an incoming call. The caller's offer comes to Offer.
    void Take(ISIPUserAgent* agent, const std::string& from) {
        agent_ = agent;
        Say("call from " + from);
    }

    /// Stops the audio and sends BYE. OnStateChanged reports the end when the other end answers, or 32 s later if it
    /// is gone; but the call is over as soon as the BYE has left, and audio after it would go to nobody.
    void HangUp() {
        Say("hanging up");
        StopAudio();
        Check(agent_->SendByeRequest(), "hang up");
    }

    /// Ends whatever is left. The agent and the term hold references to this object, so it must let go of them first.
    void Close() {
        if (agent_ && !HasEnded())
            agent_->EndSession(488, nullptr, nullptr);
        StopAudio();
        agent_.Reset();
    }

    static std::string UriAt(const std::string& address) {
        return "sip:demo@" + address + ":" + std::to_string(kSipPort);
    }

    bool HasBegun() const { return static_cast<bool>(agent_); }
    bool IsUp() const { return state_ == CallState::Confirmed; }
    bool HasEnded() const { return state_ == CallState::Disconnected; }
    bool HasReceivedDigit() const { return receivedDigit_; }
    ILocalRTPTerm& Rtp() const { return *rtp_; }
    ComPtr<ILocalMediaTerm> Audio() const { return rtp_.As<ILocalMediaTerm>(); }

    void Say(const std::string& text) const {
        std::printf("%-8s%s\n", (name_ + ":").c_str(), text.c_str());
        std::fflush(stdout);
    }

    // ISDPAgent: the other end offers, in its INVITE or later in a re-INVITE. To answer with 200 is to pick up.
    HRESULT Offer(ISessionDescription* offer, ISDPOfferer* offerer) override {
        const HRESULT result = rtp_ ? rtp_->SetRemoteSDP(offer, MediaDirection::SendReceive, 0, 0)
                                    : host_.gateway->CreateLocalRTPTermOnRemoteSDPOffer(
                                          Bstr(name_), host_.settings.Get(), this, offer, MediaDirection::SendReceive,
                                          0, 0, PayloadType::None, PayloadType::None, rtp_.Put());
        ComPtr<ISessionDescription> answer;
        if (FAILED(result) || FAILED(rtp_->GetMediaSessionDescription(answer.Put())))
            return offerer->Answer(this, nullptr, 488, nullptr);
        return offerer->Answer(this, answer.Get(), 200, nullptr);
    }

    // ISDPOfferer: the other end has answered our offer, or refused it. With the answer the audio starts.
    HRESULT Answer(ISDPAgent*, ISessionDescription* answer, long, BSTR) override {
        return answer && rtp_ ? rtp_->SetRemoteSDP(answer, MediaDirection::SendReceive, 0, 0) : S_OK;
    }

    // ISIPUAManager: the call's progress, and requests that this example has no use for.
    HRESULT OnStateChanged(CallState state, long code, BSTR reason, BSTR, IMessageHeaders*) override {
        state_ = state;
        if (state == CallState::Connecting)
            Say("answered");
        else if (state == CallState::Confirmed)
            Say("connected");
        else if (state == CallState::Disconnected)
            Say("ended (" + std::to_string(code) + " " + WideToAnsi(reason) + ")");
        return S_OK;
    }

    HRESULT OnReceivedInfo(BSTR) override { return S_OK; }
    HRESULT OnReceivedUpdate() override { return S_OK; }
    HRESULT OnUpdateTransactionEnded(long, BSTR) override { return S_OK; }
    HRESULT OnReceivedRefer(BSTR, BSTR, IReferee*) override { return E_NOTIMPL; }

    // IRFC2833EventHandler: these two come on a media thread, and audio waits for them. Be brief, and share with care.
    HRESULT OnReceivedFirstRtpPacket(BSTR, long) override {
        Say("audio is arriving");
        return S_OK;
    }

    HRESULT OnReceivedDigit(BSTR digit) override {
        Say("received the digit " + WideToAnsi(digit));
        receivedDigit_ = true;
        return S_OK;
    }

private:
    /// A term is destroyed before it is released, and its release sends RTCP's BYE.
    void StopAudio() {
        if (!rtp_)
            return;
        Audio()->Destroy();
        rtp_.Reset();
    }

    const Host& host_;
    const std::string name_;
    ComPtr<ISIPUserAgent> agent_;
    ComPtr<ILocalRTPTerm> rtp_;
    CallState state_ = CallState::Null;
    std::atomic<bool> receivedDigit_{false};
};

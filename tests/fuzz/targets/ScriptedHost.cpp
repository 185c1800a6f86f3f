#include "tests/fuzz/targets/ScriptedHost.h"

#include "services/MediaGatewayCommon.h"
#include "stack/sip/StatusCode.h"
#include "tests/fuzz/targets/ScriptedPeer.h"

namespace zelmo::test {
namespace {

struct OneUser : Implements<IRegisterAuthServer> {
    HRESULT GetUserPassword(BSTR user, BSTR* password) override {
        if (WideToAnsi(user) == ScriptedPeer::kUser)
            *password = Bstr(ScriptedPeer::kPassword).Detach();
        return S_OK;
    }

    HRESULT OnUserRegistered(BSTR, BSTR, long, long* statusCode) override {
        *statusCode = RegistrationVerdict::Registered;
        return S_OK;
    }
};

struct IgnoredRegistrationEvents : Implements<IRegisterClientEventHandler> {
    HRESULT OnRegistrationStatus(long, BSTR) override { return S_OK; }
};

}  // namespace

ScriptedHost::ScriptedHost(FuzzedHost& host) : host_(host) {
    Configure("authorization", false);
    Configure("symmetric", false);
    Configure("registrar", true);
    host_.log->onIncomingCall = [this](const IncomingCall& incoming) {
        contact_ = incoming.contact;
        KeepHeaders(incoming.headers);
        return NewCall().Take(host_, incoming);
    };
}

ScriptedHost::~ScriptedHost() {
    host_.log->onIncomingCall = nullptr;
    for (const auto& call : calls_) {
        call->onState = nullptr;
        call->onOffer = nullptr;
        call->onAnswer = nullptr;
        call->onRefer = nullptr;
        call->Leave();
    }
}

void ScriptedHost::Do(std::string_view command, long number) {
    if (std::exchange(defersNext_, command == "in-callback"))
        deferred_ = {std::string(command), number};
    else
        DoNow(command, number);
}

void ScriptedHost::DoDeferred() {
    const auto [command, number] = std::exchange(deferred_, {});
    DoNow(command, number);
}

void ScriptedHost::DoNow(std::string_view command, long number) {
    Configure(command, number);
    ChangeRegistration(command);
    if (command == "call")
        Place({.offer = description_});
    else if (command == "call-without-offer")
        Place({.offer = nullptr, .hasOfferer = false});
    else if (command == "call-contact")
        Place({.target = contact_, .headers = headers_});
    else if (const auto agent = calls_.empty() ? nullptr : calls_.back()->Agent())
        DoInCall(command, number, *calls_.back(), *agent);
}

void ScriptedHost::Configure(std::string_view command, long isOn) {
    if (command == "authorization") {
        host_.settings->Set(Setting::Authorization, isOn);
    } else if (command == "symmetric") {
        host_.settings->Set(Setting::SymmetricSip, isOn);
    } else if (command == "registrar") {
        // As if the gateway had been created again, which would take a thousand times as long.
        Services().host.Publish(
            std::make_shared<HostObjects>(HostObjects{host_.log, host_.settings, isOn ? MakeCom<OneUser>() : nullptr}));
    }
}

void ScriptedHost::ChangeRegistration(std::string_view command) {
    constexpr long kExpiresSeconds = 60;
    if (command == "register") {
        host_->BeginRegisterUAC(MakeCom<IgnoredRegistrationEvents>().Get(), nullptr, Bstr("sip:127.0.0.3:5062"),
                                Bstr("127.0.0.3"), Bstr("sip:gateway@127.0.0.3"), kExpiresSeconds, 0, Bstr("secret"),
                                Bstr("gateway"), Bstr("*"), Bstr("registration"), registration_.Put());
    } else if (command == "unregister" && registration_) {
        registration_->Unregister();
    }
}

void ScriptedHost::DoInCall(std::string_view command, long code, TestCall& call, ISIPUserAgent& agent) {
    if (command == "ring")
        agent.ChangeEarlyStatusUAS(code, nullptr, nullptr);
    else if (command == "answer" && offerer_)
        offerer_->Answer(&call, stack::sip::IsFailure(code) ? nullptr : description_.Get(), code, nullptr);
    else if (command == "offer")
        call.SendOffer(TextOf(description_.Get()));
    else if (command == "redirect")
        agent.RedirectUsing302(Bstr(contact_));
    else if (command == "info")
        agent.SendInfo(Bstr("Signal=1"));
    else if (command == "update")
        agent.SendUpdateRequest();
    else if (command == "refer")
        agent.SendRefer(Bstr(contact_), Bstr("sip:gateway@127.0.0.2"), &call);
    else if (command == "notify" && referee_)
        referee_->Notify(stack::sip::IsFinal(code) ? SubscriptionState::Terminated : SubscriptionState::Active, code,
                         nullptr);
    else if (command == "bye")
        agent.SendByeRequest();
    else if (command == "end")
        agent.EndSession(code, nullptr, headers_.Get());
}

void ScriptedHost::Place(Dial dial) {
    dial.user = "gateway";
    dial.password = "secret";
    dial.realm = "*";
    NewCall().Place(host_, dial);
}

TestCall& ScriptedHost::NewCall() {
    TestCall& call = *calls_.emplace_back(MakeCom<TestCall>());
    call.onState = [this](CallState, BSTR contact, IMessageHeaders* headers) {
        if (contact)
            contact_ = WideToAnsi(contact);
        KeepHeaders(headers);
        DoDeferred();
    };
    call.onOffer = [this](ISessionDescription* offer, ISDPOfferer* offerer) {
        description_ = offer;
        offerer_ = offerer;
        DoDeferred();
        return S_OK;
    };
    call.onAnswer = [this](ISessionDescription* answer) {
        if (answer)
            description_ = answer;
        DoDeferred();
    };
    call.onRefer = [this](IReferee* referee) {
        referee_ = referee;
        DoDeferred();
        return referee->AnswerReferTransaction(stack::sip::kOk, nullptr);
    };
    return call;
}

void ScriptedHost::KeepHeaders(IMessageHeaders* headers) {
    if (!LinesOf(headers).empty())
        headers_ = headers;
}

}  // namespace zelmo::test

#pragma once

#include "tests/fuzz/targets/FuzzedHost.h"
#include "tests/host/TestCall.h"

namespace zelmo::test {

/// The application of the SIP target, for the length of one input. It takes every call and every transfer, and does
/// the rest when the script says so, to its newest call. Like a bridge, it hands what it was sent back to the gateway.
/// Whether the gateway accepts any of that does not matter.
class ScriptedHost {
public:
    explicit ScriptedHost(FuzzedHost& host);
    ScriptedHost(const ScriptedHost&) = delete;
    /// Leaves every call and the registration.
    ~ScriptedHost();

    /// Does nothing for a command that it does not know. The number is a status code, or else a switch. The
    /// command that follows "in-callback" waits for the next event of a call, and is done from there.
    void Do(std::string_view command, long number);

private:
    void DoNow(std::string_view command, long number);
    void DoDeferred();
    void Configure(std::string_view command, long isOn);
    void ChangeRegistration(std::string_view command);
    void DoInCall(std::string_view command, long code, TestCall& call, ISIPUserAgent& agent);
    void Place(Dial dial);
    TestCall& NewCall();
    void KeepHeaders(IMessageHeaders* headers);

    FuzzedHost& host_;
    std::vector<ComPtr<TestCall>> calls_;
    ComPtr<IRegisterClient> registration_;
    ComPtr<ISDPOfferer> offerer_;
    ComPtr<IReferee> referee_;
    bool defersNext_ = false;
    std::pair<std::string, long> deferred_;

    // The last that the remote party has sent of each.
    ComPtr<ISessionDescription> description_ = DescriptionOf(Sdp(4000));
    ComPtr<IMessageHeaders> headers_;
    std::string contact_ = "sip:other@127.0.0.3:5062";
};

}  // namespace zelmo::test

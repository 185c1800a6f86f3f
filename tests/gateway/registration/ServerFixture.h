#pragma once

#include <regex>
#include <thread>

#include "tests/gateway/calls/CallFixture.h"

namespace zelmo::test {

/// Knows alice, whose password is "secret", and fails when it is asked about mallory.
class UserTable : public Implements<IRegisterAuthServer> {
public:
    HRESULT GetUserPassword(BSTR user, BSTR* password) override {
        std::this_thread::sleep_for(slowness.load());
        if (WideToAnsi(user) == "alice")
            *password = Bstr("secret").Detach();
        return WideToAnsi(user) == "mallory" ? E_FAIL : S_OK;
    }

    HRESULT OnUserRegistered(BSTR user, BSTR contact, long expires, long* statusCode) override {
        const std::lock_guard lock(mutex_);
        binding_ = WideToAnsi(user) + " at " + WideToAnsi(contact) + " for " + std::to_string(expires);
        *statusCode = verdict;
        return result;
    }

    /// The last registration since the last call, as "USER at CONTACT for EXPIRES".
    std::string TakeBinding() {
        const std::lock_guard lock(mutex_);
        return std::exchange(binding_, "");
    }

    std::atomic<long> verdict{RegistrationVerdict::Registered};
    std::atomic<HRESULT> result{S_OK};
    /// How long the host takes to look a password up.
    std::atomic<std::chrono::milliseconds> slowness{};

private:
    std::mutex mutex_;
    std::string binding_;
};

/// A gateway that is a registrar.
class ServerFixture : public CallFixture {
protected:
    ServerFixture() : CallFixture("127.0.0.4") {}

    void SetUp() override { host.Start(users.Get()); }

    /// Sends a request outside any dialog, with these headers in place of the peer's own From, To and Contact.
    void Send(const std::string& method, const std::vector<std::string>& headers, const SipContent& content = {}) {
        peer.NewCall();
        std::string text =
            std::regex_replace(peer.Compose(method, content).text, std::regex("(From|To|Contact): .*\r\n"), "");
        std::string lines;
        for (const std::string& header : headers)
            lines += header + "\r\n";
        peer.Send(text.insert(text.find("Call-ID"), lines));
    }

    const ComPtr<UserTable> users = MakeCom<UserTable>();
};

}  // namespace zelmo::test

// The host that tests and benchmarks share.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/Host.h"
#include "tests/support/Wait.h"

namespace zelmo::test {

/// Throws unless the result is S_OK; for the steps that only prepare what a test is about.
void Require(HRESULT result, const char* what);

/// How many references the object has.
uint32_t ReferenceCount(IUnknown& object);

class TestSettings : public Implements<ISettings> {
public:
    void Set(Setting id, long value);
    void Set(Setting id, std::string value);
    /// Reading this text setting then fails.
    void Break(Setting id);
    void Forget(Setting id);

    HRESULT GetIntSettingsValue(Setting id, long defaultValue, long* value) override;
    HRESULT GetStringSettingsValue(Setting id, BSTR* value) override;

private:
    std::mutex mutex_;
    std::map<Setting, long> numbers_;
    std::map<Setting, std::optional<std::string>> texts_;
};

struct LogRecord {
    LogModule module;
    LogLevel level;
    std::string objectName;
    std::string text;
};

struct SipTrace {
    bool received;
    std::string text;
    std::string info;
    std::string address;
    long port;
};

/// The arguments of OnCreatedSession_UAS.
struct IncomingCall {
    ISIPUserAgent* agent;
    ISDPAgent* remoteSdpAgent;
    std::string from, to, contact;
    IMessageHeaders* headers;
    std::string authenticatedUser;
    ISIPUAManager** manager;
    ISDPAgent** localSdpAgent;
    ISettings** settings;
    BSTR* name;
};

/// Keeps the log and the SIP traces. With ZELMO_TEST_LOG set in the environment it prints them too.
class TestCallback : public Implements<IMediaGatewayCallback> {
public:
    /// The records whose text contains the given one.
    std::vector<LogRecord> Find(std::string_view text);
    size_t Count(std::string_view text) { return Find(text).size(); }
    [[nodiscard]] bool WaitFor(std::string_view text, size_t count = 1) {
        return WaitUntil([&] { return Count(text) >= count; });
    }
    /// The texts of the records at LogLevel::Error.
    std::vector<std::string> Errors();
    std::vector<SipTrace> SipTraces();
    void Clear();

    /// Set these two before anything can call them.
    std::function<HRESULT(const IncomingCall&)> onIncomingCall;
    std::function<void(const LogRecord&)> onLog;
    /// What GetLogLevel answers.
    std::atomic<LogLevel> logLevel{LogLevel::Debug};
    /// Records beyond this level are dropped unread, and below Debug the traces too: for measurements.
    std::atomic<LogLevel> keptLevel{LogLevel::Verbose};

    HRESULT OnCreatedSession_UAS(ISIPUserAgent* agent, ISDPAgent* remoteSdpAgent, BSTR from, BSTR to, BSTR contact,
                                 IMessageHeaders* headers, BSTR authenticatedUser, ISIPUAManager** manager,
                                 ISDPAgent** localSdpAgent, ISettings** settings, BSTR* name) override;
    HRESULT OnReceivedSipMessage(BSTR text, BSTR info, BSTR address, long port) override;
    HRESULT OnTransmittedSipMessage(BSTR text, BSTR info, BSTR address, long port) override;
    HRESULT WriteLog(LogModule module, BSTR objectName, BSTR text, LogLevel level) override;
    HRESULT GetLogLevel(LogModule module, LogLevel* level) override;

private:
    HRESULT KeepTrace(bool received, BSTR text, BSTR info, BSTR address, long port);

    std::mutex mutex_;
    std::vector<LogRecord> records_;
    std::vector<SipTrace> traces_;
};

/// A gateway with its callback object and settings, and a signalization thread. `host->Method()` calls the gateway.
class TestHost {
public:
    TestHost();
    ~TestHost() { Stop(); }

    /// Creates the gateway and starts the signalization thread; throws when that fails.
    void Start(IRegisterAuthServer* server = nullptr);
    /// The same without media threads or a signalization thread: the test calls Tick and HandleEvents.
    void StartByHand(IRegisterAuthServer* server = nullptr);
    /// After StartByHand, for a test that polls the media sockets itself. The log must be keeping Debug records.
    void StopReceiverThreads();
    /// For a test that has created the gateway itself.
    void StartSignalizationThread();
    /// Ends the signalization thread and destroys the gateway, if they run.
    void Stop();

    void Tick(int count = 1);
    /// Returns once the workers of the task pool have done what was given them so far.
    void WaitForWorkers();
    /// Calls HandleEvents until the condition holds.
    [[nodiscard]] bool HandleEventsUntil(const std::function<bool()>& condition);

    IMediaGateway* operator->() const { return gateway.Get(); }

    const ComPtr<TestCallback> log = MakeCom<TestCallback>();
    const ComPtr<TestSettings> settings = MakeCom<TestSettings>();
    ComPtr<IMediaGateway> gateway;

private:
    std::atomic<bool> stop_{false};
    std::thread signalizationThread_;
};

}  // namespace zelmo::test

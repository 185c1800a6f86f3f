#include "tests/host/TestHost.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/TaskProcessor.h"
#include "media/engine/MediaProcessor.h"
#include "services/MediaGatewayCommon.h"
#include "stack/rtp/MediaEndpoint.h"

namespace zelmo::test {
namespace {

const bool kPrintLog = std::getenv("ZELMO_TEST_LOG") != nullptr;

/// Holds its worker until every worker holds one: by then each has finished what it took before.
class Barrier final : public ProcessorTask {
public:
    struct Count {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        int left = 0;
    };

    Barrier(std::shared_ptr<Count> count, int workers)
        : ProcessorTask("Barrier"), count_(std::move(count)), workers_(workers) {}

    void Process() override {
        std::unique_lock lock(count_->mutex);
        ++count_->arrived;
        count_->changed.notify_all();
        count_->changed.wait(lock, [&] { return count_->arrived == workers_; });
        ++count_->left;
        count_->changed.notify_all();
    }

private:
    const std::shared_ptr<Count> count_;
    const int workers_;
};

}  // namespace

void Require(HRESULT result, const char* what) {
    if (result != S_OK)
        throw std::runtime_error(std::string(what) + " failed; set ZELMO_TEST_LOG to see why");
}

uint32_t ReferenceCount(IUnknown& object) {
    object.AddRef();
    return object.Release();
}

void TestSettings::Set(Setting id, long value) {
    const std::lock_guard lock(mutex_);
    numbers_[id] = value;
}

void TestSettings::Set(Setting id, std::string value) {
    const std::lock_guard lock(mutex_);
    texts_[id] = std::move(value);
}

void TestSettings::Break(Setting id) {
    const std::lock_guard lock(mutex_);
    texts_[id] = std::nullopt;
}

void TestSettings::Forget(Setting id) {
    const std::lock_guard lock(mutex_);
    numbers_.erase(id);
    texts_.erase(id);
}

HRESULT TestSettings::GetIntSettingsValue(Setting id, long, long* value) {
    const std::lock_guard lock(mutex_);
    if (numbers_.contains(id))
        *value = numbers_[id];
    return S_OK;
}

HRESULT TestSettings::GetStringSettingsValue(Setting id, BSTR* value) {
    const std::lock_guard lock(mutex_);
    if (!texts_.contains(id))
        return S_OK;
    if (!texts_[id])
        return E_FAIL;
    *value = Bstr(*texts_[id]).Detach();
    return S_OK;
}

std::vector<LogRecord> TestCallback::Find(std::string_view text) {
    const std::lock_guard lock(mutex_);
    std::vector<LogRecord> found;
    for (const LogRecord& record : records_) {
        if (record.text.find(text) != std::string::npos)
            found.push_back(record);
    }
    return found;
}

std::vector<std::string> TestCallback::Errors() {
    std::vector<std::string> errors;
    for (const LogRecord& record : Find("")) {
        if (record.level == LogLevel::Error)
            errors.push_back(record.text);
    }
    return errors;
}

std::vector<SipTrace> TestCallback::SipTraces() {
    const std::lock_guard lock(mutex_);
    return traces_;
}

void TestCallback::Clear() {
    const std::lock_guard lock(mutex_);
    records_.clear();
    traces_.clear();
}

HRESULT TestCallback::OnCreatedSession_UAS(ISIPUserAgent* agent, ISDPAgent* remoteSdpAgent, BSTR from, BSTR to,
                                           BSTR contact, IMessageHeaders* headers, BSTR authenticatedUser,
                                           ISIPUAManager** manager, ISDPAgent** localSdpAgent, ISettings** settings,
                                           BSTR* name) {
    if (!onIncomingCall)
        return E_FAIL;
    return onIncomingCall({agent, remoteSdpAgent, WideToAnsi(from), WideToAnsi(to), WideToAnsi(contact), headers,
                           WideToAnsi(authenticatedUser), manager, localSdpAgent, settings, name});
}

HRESULT TestCallback::OnReceivedSipMessage(BSTR text, BSTR info, BSTR address, long port) {
    return KeepTrace(true, text, info, address, port);
}

HRESULT TestCallback::OnTransmittedSipMessage(BSTR text, BSTR info, BSTR address, long port) {
    return KeepTrace(false, text, info, address, port);
}

HRESULT TestCallback::KeepTrace(bool received, BSTR text, BSTR info, BSTR address, long port) {
    if (keptLevel < LogLevel::Debug)
        return S_OK;
    SipTrace trace{received, WideToAnsi(text), WideToAnsi(info), WideToAnsi(address), port};
    if (kPrintLog)
        std::fprintf(stderr, "%s %s:%ld\n%s\n", received ? "from" : "to", trace.address.c_str(), port,
                     trace.text.c_str());
    const std::lock_guard lock(mutex_);
    traces_.push_back(std::move(trace));
    return S_OK;
}

HRESULT TestCallback::WriteLog(LogModule module, BSTR objectName, BSTR text, LogLevel level) {
    if (level > keptLevel)
        return S_OK;
    const LogRecord record{module, level, WideToAnsi(objectName), WideToAnsi(text)};
    if (kPrintLog && record.text.find("Resources()") == std::string::npos) {
        std::fprintf(stderr, "[%ld/%ld] %s: %s\n", static_cast<long>(module), static_cast<long>(level),
                     record.objectName.c_str(), record.text.c_str());
    }
    if (onLog)
        onLog(record);
    const std::lock_guard lock(mutex_);
    records_.push_back(record);
    return S_OK;
}

HRESULT TestCallback::GetLogLevel(LogModule, LogLevel* level) {
    *level = logLevel;
    return S_OK;
}

TestHost::TestHost() {
    Require(CreateMediaGateway(gateway.Put()), "CreateMediaGateway");
}

void TestHost::Start(IRegisterAuthServer* server) {
    Require(gateway->Create(log.Get(), settings.Get(), server, nullptr), "Create");
    StartSignalizationThread();
}

void TestHost::StartByHand(IRegisterAuthServer* server) {
    constexpr long kLongerThanAnyTestMs = 1'000'000'000;
    settings->Set(Setting::SignalizationWatchdogMs, kLongerThanAnyTestMs);
    settings->Set(Setting::MediaWatchdogMs, kLongerThanAnyTestMs);
    settings->Set(Setting::ReceiverWatchdogMs, kLongerThanAnyTestMs);
    Require(gateway->Create(log.Get(), settings.Get(), server, nullptr), "Create");
    DestroyMediaProcessor();
    CreateMediaProcessor(0);
}

void TestHost::StopReceiverThreads() {
    Services().mediaEndpoint.Require()->Queue().StopWaiting();
    if (!log->WaitFor("receiver thread stopped", Services().GetIntSetting(Setting::ReceiverThreads, 4)))
        throw std::runtime_error("the receiver threads have not stopped");
}

void TestHost::StartSignalizationThread() {
    stop_ = false;
    signalizationThread_ = std::thread([this] {
        while (!stop_ && gateway->HandleEvents(50, nullptr, nullptr) == S_OK) {
        }
    });
}

void TestHost::Stop() {
    stop_ = true;
    if (signalizationThread_.joinable())
        signalizationThread_.join();
    const auto running = Services().host.Get();
    const bool isOurs = running && running->mgc.Get() == log.Get();
    long moduleHandle = 0;
    if (gateway && isOurs)
        gateway->Destroy(&moduleHandle);
}

void TestHost::WaitForWorkers() {
    const auto pool = Services().taskProcessor.Require();
    const int workers = std::max(Services().GetIntSetting(Setting::WorkerThreads, 4), 1);
    const auto count = std::make_shared<Barrier::Count>();
    for (int i = 0; i < workers; ++i)
        pool->Enqueue(ComPtr<ProcessorTask>::Adopt(new Barrier(count, workers)));
    std::unique_lock lock(count->mutex);
    count->changed.wait(lock, [&] { return count->left == workers; });
}

void TestHost::Tick(int count) {
    for (int i = 0; i < count; ++i)
        MediaProcessor_Clock();
}

bool TestHost::HandleEventsUntil(const std::function<bool()>& condition) {
    return WaitUntil([&] { return gateway->HandleEvents(0, nullptr, nullptr) == S_OK && condition(); });
}

}  // namespace zelmo::test

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <pthread.h>

#include <cerrno>
#include <new>

#include "gateway/SignalizationLoop.h"
#include "gateway/TearDown.h"
#include "services/Log.h"
#include "services/SignalizationTasks.h"
#include "stack/Log.h"
#include "tests/host/Terms.h"
#include "tests/support/Faults.h"
#include "tests/support/Process.h"
#include "tests/support/SipPeer.h"

namespace {

/// Makes the next allocation that may fail fail, on this thread.
thread_local bool refuseNothrowNew = false;

/// How many threads this thread has started, and while set, how many more it may start before the system refuses, as
/// it does when it runs out.
thread_local int threadStarts = 0;
thread_local std::optional<int> threadStartsLeft;

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) {
    if (threadStartsLeft && (*threadStartsLeft)-- <= 0)
        return EAGAIN;
    ++threadStarts;
    static const auto start = reinterpret_cast<decltype(&pthread_create)>(dlsym(RTLD_NEXT, "pthread_create"));
    return start(thread, attributes, body, argument);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (std::exchange(refuseNothrowNew, false))
        return nullptr;
    // Through the throwing form, so that a sanitizer pairs the block with its operator delete.
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace zelmo::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

HRESULT Create(TestHost& host) {
    return host->Create(host.log.Get(), host.settings.Get(), nullptr, nullptr);
}

HRESULT Destroy(TestHost& host) {
    long moduleHandle = 0;
    return host->Destroy(&moduleHandle);
}

/// Settings whose reading of one faults.
class FaultingSettings final : public TestSettings {
public:
    explicit FaultingSettings(Setting faulty) : faulty_(faulty) {}

    HRESULT GetIntSettingsValue(Setting id, long defaultValue, long* value) override {
        if (id == faulty_)
            WriteToAddress(0);
        return TestSettings::GetIntSettingsValue(id, defaultValue, value);
    }

private:
    Setting faulty_;
};

TEST(Lifecycle, AFailedCreateLeavesNothingBehindAndALaterOneWorks) {
    TestHost host;
    const int threadStartsBefore = threadStarts;
    ASSERT_EQ(Create(host), S_OK);
    const int threadStartsOfCreate = threadStarts - threadStartsBefore;
    ASSERT_EQ(Destroy(host), S_OK);
    const size_t descriptors = DescriptorCount();
    // A joined thread can linger in this list for a moment, so this is an upper bound.
    const size_t threads = ThreadCount();

    const auto expectFailure = [&](const std::string& error, ISettings* settings) {
        host.log->Clear();
        EXPECT_EQ(host->Create(host.log.Get(), settings, nullptr, nullptr), E_FAIL);
        EXPECT_THAT(host.log->Errors(), ElementsAre(HasSubstr(error)));
        // Those are Destroy's, and no Destroy has run.
        for (const char* line :
             {"destroying MediaGateway", "server transactions", "unfreed resources", "MediaGateway is destroyed"})
            EXPECT_EQ(host.log->Count(line), 0U) << line;
        EXPECT_EQ(DescriptorCount(), descriptors);
        EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threads; }));
        EXPECT_EQ(ReferenceCount(*host.log), 1U);
        EXPECT_EQ(ReferenceCount(*settings), 1U);
    };
    const auto expectSettingToFail = [&](Setting setting, const char* text) {
        expectFailure(std::string("exception in MediaGateway::CreateInternal ") + text, host.settings.Get());
        host.settings->Forget(setting);
    };
    host.settings->Set(Setting::ReceiverWatchdogMs, 1);
    expectSettingToFail(Setting::ReceiverWatchdogMs, "Assertion failed: warningTime > 0");
    host.settings->Set(Setting::MediaThreads, 65);
    expectSettingToFail(Setting::MediaThreads, "invalid media threads count");
    // By then the media and receiver threads run, and the media ports are open.
    host.settings->Break(Setting::StunServer);
    expectSettingToFail(Setting::StunServer, "settings->GetStringSettingsValue(name, &r) failed: HRESULT = 0x80004005");
    EXPECT_EQ(host.log->Count("undoing MediaGateway::Create... deleting mediaprocessor"), 1U);

    // The first thread is the watchdog's, the last the recorder queue's.
    for (const int refused : {1, threadStartsOfCreate}) {
        threadStartsLeft = refused - 1;
        expectFailure("exception in MediaGateway::CreateInternal Resource temporarily unavailable",
                      host.settings.Get());
        threadStartsLeft.reset();
    }
    expectFailure("unknown exception in MediaGateway::Create (code 0xC0000005)",
                  MakeCom<FaultingSettings>(Setting::WorkerThreads).Get());

    host.log->Clear();
    host.settings->Set(Setting::MediaThreads, 0);
    host.settings->Set(Setting::ReceiverThreads, -3);
    host.Start();
    host.Stop();
    EXPECT_EQ(host.log->Count("media thread stopped"), 1U);
    EXPECT_EQ(host.log->Count("receiver thread stopped"), 1U);
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1U);
    EXPECT_EQ(host.log->Find("").back().text, "<< MediaGateway::Destroy()");
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST(Lifecycle, TheUndoOfACreateNamesItAndGoesOnPastAFailingStep) {
    TestHost host;
    host.Start();
    // Qualified, since the test's own TearDown hides it.
    zelmo::TearDown undo;
    bool undoneLater = false;
    undo.Add(zelmo::TearDown::Stage::Codec, [] { Throw("refused"); });
    undo.Add(zelmo::TearDown::Stage::Registry, [&] { undoneLater = true; });
    EXPECT_FALSE(undo.Run(zelmo::TearDown::Purpose::FailedCreate));
    EXPECT_TRUE(undoneLater);
    EXPECT_THAT(host.log->Errors(), ElementsAre("exception in MediaGateway::CreateInternal (undo) refused\r\n"));
    EXPECT_EQ(host.log->Count("undoing MediaGateway::Create... deinitializing codec"), 1U);
}

TEST(Lifecycle, CreateMediaGatewayReportsAShortageOfMemory) {
    int written = 0;
    auto* gateway = reinterpret_cast<IMediaGateway*>(&written);
    refuseNothrowNew = true;
    EXPECT_EQ(CreateMediaGateway(&gateway), E_OUTOFMEMORY);
    EXPECT_EQ(gateway, nullptr);
}

TEST(Lifecycle, ATakenSipPortIsTriedFiftyOneTimes200MsApartBeforeCreateFails) {
    TestHost host;
    // Shorter than the wait: the media threads, which start only after the transport, must not be taken for hung.
    host.settings->Set(Setting::MediaWatchdogMs, 4000);
    host.settings->Set(Setting::ReceiverWatchdogMs, 4000);
    const SipPeer squatter("127.0.0.2", 5060);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Create(host), E_FAIL);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50 * 200ms);
    const std::vector<std::string> errors = host.log->Errors();
    EXPECT_EQ(std::ranges::count(errors, "cannot start UDP transport on local port 5060 (errorCode = 130048)"), 51);
    ASSERT_EQ(errors.size(), 52U);
    EXPECT_THAT(errors.back(), HasSubstr("MediaGateway::CreateInternal unable to start UDP transport: "));
    EXPECT_EQ(host.log->Count("(WatchdogTimer) guarded object"), 0U);
}

TEST(Lifecycle, ARefusedCreateAndASecondObjectLeaveTheRunningGatewayAlone) {
    TestHost host;
    host.Start();
    const uint32_t references = ReferenceCount(*host.log);
    EXPECT_EQ(Create(host), E_FAIL);
    EXPECT_THAT(host.log->Errors(), ElementsAre(HasSubstr("MediaGateway is already created")));
    {
        TestHost second;
        EXPECT_EQ(Create(second), E_FAIL);
        EXPECT_THAT(second.log->Errors(), ElementsAre(HasSubstr("canot create second instance of media gateway")));
        EXPECT_EQ(Destroy(second), E_FAIL);
        EXPECT_EQ(ReferenceCount(*second.log), 1U);
    }
    EXPECT_EQ(ReferenceCount(*host.log), references);
    const auto events = MakeCom<PlayerEvents>();
    auto player = MakeMemoryPlayer(host, Bytes(80), *events);
    EXPECT_TRUE(host.log->WaitFor("from memory on EOF"));
    Finish(player);
}

TEST(Lifecycle, MethodsFailCleanlyWithoutAGatewayAndNameAMissingArgument) {
    TestHost host;
    const Bstr x("x");
    ComPtr<ILocalMediaTerm> term;
    ComPtr<IDelayChannel> channel;
    testing::internal::CaptureStderr();
    EXPECT_THAT((std::vector{host->HandleEvents(0, nullptr, nullptr), host->LoadProfile(), Destroy(host),
                             host->CreateLocalRecorderWAVPCMA(x, nullptr, x, term.Put()),
                             host->CreateDelayChannel(x, channel.Put())}),
                testing::Each(E_FAIL));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex("(.Zelmo.SIP. error: MediaGateway is not created\r\n){5}"));

    EXPECT_EQ(host->Create(host.log.Get(), nullptr, nullptr, nullptr), E_FAIL);
    host.Start();
    host->CreateDelayChannel(x, nullptr);
    host->CreateLocalRecorderWAVPCMA(x, nullptr, nullptr, term.Put());
    host->CreateLocalPlayer(x, nullptr, x, PayloadType::Pcma, 1, nullptr, term.Put());
    host->CreateLocalPlayer(x, nullptr, x, 9, 1, MakeCom<PlayerEvents>().Get(), term.Put());
    host->GetStatusHtml(nullptr);
    host->UnlockMedia(x);
    EXPECT_THAT(host.log->Errors(),
                ElementsAre(HasSubstr("'settings'"), HasSubstr("CreateDelayChannel_Internal arguement 'result'"),
                            HasSubstr("'path'"), HasSubstr("'handler'"),
                            "exception in MediaGateway::CreateLocalPlayerInternal invalid payload type = 9 in "
                            "GetPayloadInfo\r\n",
                            HasSubstr("'html'"), HasSubstr("not locked")));
}

TEST(Lifecycle, TheLastReleaseTearsDownCompletesRecordingsAndTermsOutliveIt) {
    const TemporaryFolder folder;
    TestHost host;
    host.StartByHand();
    auto source = ProbeTerm::Make("source", PayloadType::Pcma, Bytes(800, 7));
    auto recorder = MakeRecorder(host, folder / "open.wav");
    Connect(source, recorder);
    host.Tick(10);
    host.gateway.Reset();

    EXPECT_EQ(ReadRecording(host, folder / "open.wav"), Bytes(800, 7));
    EXPECT_EQ(host.log->Count("local media term recorder 0x"), 1U);
    EXPECT_EQ(ReferenceCount(*host.log), 1U);
    EXPECT_EQ(source->CreateConnection(recorder.Get(), Connection::Rx), E_FAIL);

    TestHost next;
    next.Start();
    recorder.Reset();
    source.Reset();
    EXPECT_THAT(next.log->Errors(), IsEmpty());
}

TEST(Lifecycle, DestroyIsRefusedWhereItWouldWaitForItselfAndInterruptsALongHandleEvents) {
    TestHost host;
    ASSERT_EQ(Create(host), S_OK);
    host->LockMedia(Bstr("test"));
    EXPECT_EQ(Destroy(host), E_FAIL);
    host->UnlockMedia(Bstr("test"));

    const auto events = MakeCom<PlayerEvents>();
    events->onEndOfFile = [&] { EXPECT_EQ(Destroy(host), E_FAIL); };
    auto player = MakeMemoryPlayer(host, {}, *events);
    ASSERT_TRUE(WaitUntil([&] { return events->endsOfFile == 1; }));
    Finish(player);

    std::atomic<bool> looping{false};
    const std::jthread loop([&] {
        for (long timeoutMs = 0; host->HandleEvents(timeoutMs, nullptr, nullptr) == S_OK; timeoutMs = 600'000)
            looping = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return looping.load(); }));
    EXPECT_EQ(Destroy(host), S_OK);
}

TEST(Lifecycle, LoadProfileAppliesTheStacksLogLevelAndReportsTheRecorderQueue) {
    TestHost host;
    host.StartByHand();
    for (const int level : {stack::kLogDebug, stack::kLogInfo}) {
        host.settings->Set(Setting::StackLogLevel, level);
        EXPECT_EQ(host->LoadProfile(), S_OK);
        stack::Log(stack::kLogDebug, "test", "a detail");
    }
    EXPECT_EQ(host.log->Count("a detail"), 1U);
    EXPECT_EQ(host.log->Count("recorder queue count = "), 2U);
}

TEST(SignalizationLoop, ReportsEveryTenSecondsAcrossTheWrapOfTheTickCount) {
    TestHost host;
    host.StartByHand();
    SignalizationLoop loop;
    loop.Restart(UINT32_MAX - 5000);
    loop.HandleEvents(0, 4999);
    EXPECT_EQ(host.log->Count("is alive"), 0U);
    loop.HandleEvents(0, 5000);
    EXPECT_EQ(host.log->Count("signalization thread is alive  0 calls processed"), 1U);
    EXPECT_EQ(host.log->Find("no unfreed resources").at(0).module, LogModule::Status);

    const auto term = ProbeTerm::Make("100%s", PayloadType::Pcma);
    loop.HandleEvents(0, 15'001);
    EXPECT_EQ(host.log->Count("0: 100%s (rx:0 tx:0) "), 1U);
    EXPECT_EQ(host.log->Count("unfreed resources count = 2"), 1U);
    host.log->logLevel = LogLevel::Verbose;
    loop.HandleEvents(0, 25'002);
    EXPECT_EQ(host.log->Find("local media term 100%s 0x").at(0).level, LogLevel::Verbose);
}

TEST(SignalizationLoop, AFailingTaskIsLoggedAndReleasedAndTheBatchGoesOn) {
    struct Job : ProcessorTask {
        explicit Job(std::function<void()> body) : ProcessorTask("Job"), work(std::move(body)) {}
        void Process() override { work(); }
        std::function<void()> work;
    };
    TestHost host;
    host.StartByHand();
    const auto runs = std::make_shared<int>();
    EnqueueTask(MakeCom<Job>([runs] { Throw("refused"); }));
    EnqueueTask(MakeCom<Job>([runs] { WriteToAddress(0); }));
    EnqueueTask(MakeCom<Job>([runs] { ++*runs; }));
    EXPECT_EQ(host->HandleEvents(0, nullptr, nullptr), S_OK);
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(runs.use_count(), 1);
    EXPECT_THAT(host.log->Errors(),
                ElementsAre("exception in DequeueTasks2:\r\nrefused", HasSubstr("unknown exception in DequeueTasks")));
}

TEST(Logging, MapsTheStacksLevelsAndSurvivesAFaultingHost) {
    TestHost host;
    host.log->onLog = [](const LogRecord& record) {
        if (record.text == "poison")
            WriteToAddress(0);
    };
    host.StartByHand();
    ErrorLog()->Write("poison", LogLevel::Info);
    const auto levels = [&](const char* text, int most, ILog* log) {
        std::vector<long> written;
        for (int level = 0; level <= most; ++level) {
            if (log)
                log->Write(text, static_cast<LogLevel>(level));
            else
                WritePjLog(level, text);
            written.push_back(static_cast<long>(host.log->Find(text).back().level));
        }
        return written;
    };
    EXPECT_THAT(levels("from the stack", 5, nullptr), ElementsAre(0, 0, 1, 3, 3, 4));
    EXPECT_THAT(levels("to the error log", 6, ErrorLog()), ElementsAre(0, 1, 2, 3, 4, 3, 3));
    EXPECT_THAT(levels("to the delay log", 4, DelayLog()), ElementsAre(3, 1, 3, 3, 3));
}

}  // namespace
}  // namespace zelmo::test

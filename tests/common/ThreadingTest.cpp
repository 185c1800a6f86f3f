#include <gmock/gmock.h>

#include <future>

#include "common/DelayMeasure.h"
#include "common/LockRW.h"
#include "common/TaskProcessor.h"
#include "common/WatchdogTimer.h"
#include "platform/System.h"
#include "tests/common/MemoryLog.h"
#include "tests/support/Faults.h"
#include "tests/support/Wait.h"

namespace zelmo::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

class LockRWTest : public testing::Test {
protected:
    /// Starts a thread that waits for the lock, notes its letter and leaves.
    void Queue(char letter) {
        const size_t waiting = lock.WaitingCount();
        threads.emplace_back([this, letter] {
            letter == 'w' ? lock.WaitToWrite() : lock.WaitToRead();
            order[turns++] = letter;
            lock.Done();
        });
        ASSERT_TRUE(WaitUntil([&] { return lock.WaitingCount() > waiting; }));
    }

    std::string Outcome() {
        threads.clear();
        return order;
    }

    LockRW lock;
    std::atomic<int> turns{0};
    char order[16]{};
    std::vector<std::jthread> threads;
};

TEST_F(LockRWTest, AWriterRepeatsItsAccessAndHandsOverToWritersFirst) {
    lock.WaitToWrite();
    lock.WaitToWrite();
    EXPECT_THAT(Attempt([&] { lock.WaitToRead(); })->Message(),
                StartsWith("error in LockRW::WaitToRead: this thread already has exclusive write access to resource\r\n"
                           "file: .\\common\\lock\r\nline: "));
    Queue('r');
    Queue('w');
    Queue('r');
    lock.Done();
    EXPECT_EQ(lock.WaitingCount(), 3U);
    lock.Done();
    EXPECT_EQ(Outcome(), "wrr");
}

TEST_F(LockRWTest, WritersDoNotStarveReaders) {
    lock.WaitToWrite();
    for (const char letter : std::string("rwwwwwwwwww"))
        Queue(letter);
    lock.Done();
    EXPECT_EQ(Outcome(), "wwwwwwwwrww");
}

TEST_F(LockRWTest, AReaderPassesAWaitingWriterButCannotBecomeOne) {
    lock.WaitToRead();
    Queue('w');
    Queue('r');
    lock.WaitToRead();
    EXPECT_TRUE(Attempt([&] { lock.WaitToWrite(); }));
    lock.Done();
    EXPECT_EQ(lock.WaitingCount(), 2U);
    lock.Done();
    EXPECT_EQ(Outcome(), "wr");
    EXPECT_TRUE(Attempt([&] { lock.Done(); }));
}

class Job : public ProcessorTask {
public:
    explicit Job(std::function<void()> work) : ProcessorTask("Job"), work_(std::move(work)) {}
    void Process() override { work_(); }

private:
    std::function<void()> work_;
};

TEST(TaskProcessor, LogsAndReleasesFailingTasksAndGoesOn) {
    MemoryLog log;
    const auto token = std::make_shared<int>();
    std::promise<void> last;
    TaskProcessor pool(0, &log);
    pool.Enqueue(MakeCom<Job>([token] { Throw("refused"); }));
    pool.Enqueue(MakeCom<Job>([token] { WriteToAddress(0); }));
    pool.Enqueue(MakeCom<Job>([&] { last.set_value(); }));
    last.get_future().wait();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_THAT(log.Lines(), ElementsAre("0 exception in Job::Process refused\r\n",
                                         StartsWith("0 unknown exception in Job::Process (code 0xC0000005)")));
}

TEST(TaskProcessor, HoldsAThousandAndOneAndReleasesThemUnrunWhenItStops) {
    const auto runs = std::make_shared<int>();
    std::promise<void> started;
    TaskProcessor pool(1, nullptr);
    const auto isRefused = [&] { return Attempt([&] { pool.Enqueue(MakeCom<Job>([runs] { ++*runs; })); }) != nullptr; };
    std::atomic<bool> stopping{false};
    pool.Enqueue(MakeCom<Job>([&] {
        started.set_value();
        EXPECT_TRUE(WaitUntil([&] { return stopping.load(); }));
    }));
    started.get_future().wait();
    int accepted = 0;
    while (!isRefused())
        ++accepted;
    EXPECT_EQ(accepted, 1001);
    stopping = true;
    pool.Stop();
    EXPECT_EQ(runs.use_count(), 1);
    EXPECT_TRUE(isRefused());
}

TEST(WatchdogTimer, ChecksItsArgumentsAndWarnsWithEveryLastPosition) {
    MemoryLog log;
    GuardedObject silent;
    GuardedObject patient;
    WatchdogTimer watchdog(log);
    EXPECT_EQ(Attempt([&] { watchdog.CreateGuardedObject(silent, nullptr, 0, 0); })->Message(),
              "Assertion failed: exceptionTime > 0");
    EXPECT_EQ(Attempt([&] { watchdog.CreateGuardedObject(silent, "x", 0, 1); })->Message(),
              "Assertion failed: warningTime > 0");
    watchdog.CreateGuardedObject(patient, "patient", 600'000, 600'000);
    patient.Report();
    watchdog.CreateGuardedObject(silent, "silent", 1, 600'000);

    const auto lastLine = Contains(MatchesRegex("1 .* last report of 'silent' was in thread.0. file '' line: 0; .*"));
    ASSERT_TRUE(WaitUntil([&] { return testing::Value(log.Lines(), lastLine); }));
    EXPECT_THAT(log.Lines(), Contains("1 (WatchdogTimer) guarded object 'silent' is locked"));
    EXPECT_THAT(log.Lines(), Contains(MatchesRegex("1 .* 'patient' was in .*ThreadingTest.cpp' line: [0-9]+; .*")));
    EXPECT_THAT(log.Lines(), testing::Not(Contains(HasSubstr("'patient' is locked"))));
}

TEST(WatchdogTimerDeathTest, EndsAProcessThatStaysSilent) {
    struct StandardError : ILog {
        void Write(std::string text, LogLevel) override { platform::OutputDebugString(text); }
        LogLevel GetLevel() const override { return LogLevel::Verbose; }
    } log;
    const auto hang = [&] {
        GuardedObject object;
        WatchdogTimer watchdog(log);
        watchdog.CreateGuardedObject(object, "hung", 50, 100);
        std::this_thread::sleep_for(30s);
    };
    EXPECT_EXIT(hang(), testing::ExitedWithCode(255), "'hung' is locked.*calling TerminateProcess\\(\\)\\.\\.\\.");
}

TEST(CheckDelay, ReportsByItsLimits) {
    const auto linesAfter = [](std::chrono::seconds elapsed, const char* object, const char* action) {
        MemoryLog log;
        DelayMeasure record(&log, "F");
        record.start -= elapsed;
        CheckDelay(object, action, 100'000, 200'000, record);
        return log.Lines();
    };
    EXPECT_THAT(linesAfter(0s, "o", "a"), ElementsAre());
    EXPECT_THAT(linesAfter(150s, nullptr, nullptr),
                ElementsAre(MatchesRegex("3 critical delay = 1.5[0-9]*e\\+005ms in F file .* line [0-9]+")));
    EXPECT_THAT(linesAfter(250s, "o", "a"),
                ElementsAre(StartsWith("1 critical delay"), "1 \t\tdelay related object name = 'o'",
                            "1 \t\tdelay related action name = 'a'"));
}

}  // namespace
}  // namespace zelmo::test

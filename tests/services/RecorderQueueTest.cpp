#include <gmock/gmock.h>

#include <future>
#include <numeric>

#include "services/RecorderQueue.h"
#include "services/Resources.h"
#include "tests/host/Terms.h"

namespace zelmo::test {
namespace {

class RecorderQueueTest : public testing::Test {
protected:
    TemporaryFolder folder;
    TestHost host;
};

TEST_F(RecorderQueueTest, KeepsTheOrderOfEachOfManyProducers) {
    host.StartByHand();
    RecorderQueue queue;
    Bytes expected(20'000);
    std::iota(expected.begin(), expected.end(), 0);
    const std::vector<std::string> paths{folder / "a", folder / "b", folder / "c"};
    std::vector<std::jthread> producers;
    producers.reserve(paths.size());
    for (const std::string& path : paths) {
        producers.emplace_back([&] {
            RecorderFile* file = queue.EnqueueOpen(path, "r");
            for (const uint8_t& byte : expected)
                queue.EnqueueWrite(file, {&byte, 1});
            queue.EnqueueClose(file);
        });
    }
    for (const std::string& path : paths)
        EXPECT_EQ(ReadRecording(host, path), expected);
}

TEST_F(RecorderQueueTest, DropsWritesBeyondHalfFullWithOneWarningButNeverAClose) {
    std::promise<void> release;
    host.log->onLog = [held = release.get_future().share()](const LogRecord& record) {
        if (record.text.starts_with("recorder r opened"))
            held.wait();
    };
    host.StartByHand();
    RecorderQueue queue;
    RecorderFile* file = queue.EnqueueOpen(folder / "a", "r");
    const uint8_t byte = 1;
    for (int i = 0; i < 70'000; ++i)
        queue.EnqueueWrite(file, {&byte, 1});
    queue.EnqueueClose(file);
    release.set_value();
    EXPECT_EQ(ReadRecording(host, folder / "a").size(), 65536U);
    EXPECT_EQ(host.log->Count("queue overflow (count = 65537)"), 1U);
}

TEST_F(RecorderQueueTest, WritesDelaysAbove15MsToTheDelayLog) {
    host.StartByHand();
    DelayMeasure record(nullptr, "Slow");
    record.start -= 90ms;
    CheckCriticalDelay(record, std::string(100, 'n').c_str());
    ASSERT_TRUE(host.log->WaitFor("\t\tdelay related object name = '" + std::string(31, 'n') + "'"));
    const LogRecord line = host.log->Find("ms in Slow file").at(0);
    EXPECT_THAT(line.text, testing::MatchesRegex(R"(critical .* line [0-9]+ \(time: [0-9:.]+, thread: [0-9]+\))"));
    EXPECT_EQ(line.module, LogModule::Delay);
    EXPECT_EQ(line.level, LogLevel::Warning);
}

}  // namespace
}  // namespace zelmo::test

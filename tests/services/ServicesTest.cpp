#include <gmock/gmock.h>

#include <thread>

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"
#include "tests/host/TestHost.h"

namespace zelmo::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Optional;
using testing::StartsWith;

/// The texts of one module's records that contain the given text, each with its level in front.
std::vector<std::string> Lines(TestCallback& log, LogModule module, std::string_view text) {
    std::vector<std::string> lines;
    for (const LogRecord& record : log.Find(text)) {
        if (record.module == module)
            lines.push_back(std::to_string(static_cast<int>(record.level)) + " " + record.text);
    }
    return lines;
}

class Resources : public testing::Test {
protected:
    void SetUp() override {
        host.StartByHand();
        // Nobody else then takes the lock, or writes to the delay log.
        host.StopReceiverThreads();
        host.log->Clear();
    }

    TestHost host;
};

TEST_F(Resources, ALongExclusiveAccessIsLoggedUnderTheWritersNameAndPlace) {
    WaitToWriteResources("Writer");
    std::this_thread::sleep_for(75ms);  // the hold that is measured
    UnlockResources("Releaser");
    const std::vector<std::string> lines = Lines(*host.log, LogModule::General, "");
    const auto held = std::ranges::find_if(
        lines, [](const std::string& line) { return line.find("in Writer") != std::string::npos; });
    ASSERT_NE(held, lines.end());
    EXPECT_THAT(std::vector(held, lines.end()),
                ElementsAre(MatchesRegex("1 critical delay = [0-9.]+ms in Writer file .*ServicesTest.cpp line [0-9]+"),
                            "1 \t\tdelay related action name = 'executing operation with exclusive access to "
                            "resources'",
                            MatchesRegex("3 << UnlockResources\\(\\) Releaser \\(@.*ServicesTest.cpp:[0-9]+\\)")));
}

TEST_F(Resources, EveryReleaseOfTheWriterIsTracedAndNoneOfAReader) {
    WaitToReadResources("Reader");
    UnlockResources("Reader");
    EXPECT_THAT(host.log->Find("Reader"), IsEmpty());

    WaitToWriteResources("Outer");
    WaitToWriteResources("Inner");
    UnlockResources("Inner");
    UnlockResources("Outer");
    EXPECT_THAT(
        Lines(*host.log, LogModule::General, "<< "),
        ElementsAre(StartsWith("3 << WaitToWriteResources()"), StartsWith("3 << WaitToWriteResources()"),
                    StartsWith("3 << UnlockResources() Inner (@"), StartsWith("3 << UnlockResources() Outer (@")));
    EXPECT_EQ(HeldResourcesAccess(), LockRW::Access::None);
}

TEST_F(Resources, ACriticalDelayReachesTheDelayLogAbove15MsAndItsOwnLogAbove80) {
    struct Case {
        int elapsedMs;
        std::vector<std::string> ownLog;
        std::vector<std::string> delayLog;
    };
    // Each just above a limit, far below the next, so that a thread that stalls in between changes nothing.
    const Case cases[] = {
        {16, {}, {"3 critical delay"}},
        {81, {"3 critical delay"}, {"1 critical delay"}},
        {130, {"1 critical delay"}, {"1 critical delay"}},
    };
    for (const Case& c : cases) {
        const std::string name = "Waited" + std::to_string(c.elapsedMs);
        DelayMeasure record(ErrorLog(), name.c_str());
        record.start -= std::chrono::milliseconds(c.elapsedMs);
        CheckCriticalDelay(record, nullptr);
        const std::string line = "ms in " + name + " file ";
        ASSERT_TRUE(host.log->WaitFor(line, c.delayLog.size() + c.ownLog.size()));
        const auto starts = [](const std::vector<std::string>& lines) {
            std::vector<std::string> beginnings;
            for (const std::string& text : lines)
                beginnings.push_back(text.substr(0, text.find(" =")));
            return beginnings;
        };
        EXPECT_EQ(starts(Lines(*host.log, LogModule::General, line)), c.ownLog) << c.elapsedMs;
        EXPECT_EQ(starts(Lines(*host.log, LogModule::Delay, line)), c.delayLog) << c.elapsedMs;
    }
    // Its own log has neither an object nor an action line.
    EXPECT_EQ(host.log->Count("delay related"), 0U);
}

TEST(CheckPjStatus, RaisesAFailingStatusWithItsCodeAndDescription) {
    EXPECT_EQ(Attempt([] { CheckPjStatus("x", stack::Status::Success); }), nullptr);
    const std::string description = stack::Describe(stack::Status::InvalidArgument);
    for (const char* text : {static_cast<const char*>(nullptr), "pj_init() failed"}) {
        const ExceptionPtr failure = Attempt([&] { CheckPjStatus(text, stack::Status::InvalidArgument); });
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->Code(), 70004);
        EXPECT_EQ(failure->Message(), (text ? std::string(text) + ": " : "") + description + " (code = 70004)");
    }
}

TEST(Settings, AnAbsentTextIsTheDefaultAndANullDefaultIsNothing) {
    TestHost host;
    host.StartByHand();
    EXPECT_EQ(Services().GetStringSetting(Setting::StunServer, nullptr), std::nullopt);
    EXPECT_THAT(Services().GetStringSetting(Setting::DigestRealm, "*"), Optional(std::string("*")));
    host.settings->Set(Setting::DigestRealm, "réalm");
    EXPECT_THAT(Services().GetStringSetting(Setting::DigestRealm, "*"), Optional(std::string("réalm")));
    EXPECT_EQ(Services().GetIntSetting(Setting::StunPort, 3478), 3478);
}

}  // namespace
}  // namespace zelmo::test

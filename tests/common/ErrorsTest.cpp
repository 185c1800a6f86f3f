#include <gmock/gmock.h>

#include <csignal>

#include "common/Format.h"
#include "common/Guard.h"
#include "platform/Thread.h"
#include "tests/common/MemoryLog.h"
#include "tests/support/Faults.h"

namespace zelmo::test {
namespace {

using testing::ElementsAre;

TEST(FormatString, ConvertsEachLetter) {
    EXPECT_EQ(FormatString("%i %u %x 100%%", -5, -5, -5), "-5 4294967291 FFFFFFFB 100%");
    EXPECT_EQ(FormatString("%s|%a|%S|%w", "%i", static_cast<const char*>(nullptr), u"é", BSTR{}), "%i||é|");
    EXPECT_EQ(FormatString("%x %x", reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x7F1234567890)),
              "00000010 7F1234567890");
    const std::pair<double, const char*> doubles[] = {
        {20, "20."},      {0.5, "0.5"},      {12.34567, "12.346"}, {123456, "1.2346e+005"},
        {1e5, "1.e+005"}, {0.05, "5.e-002"}, {99999.9, "1.e+005"}, {12345, "12345."},
        {0, "0."},        {-1.5, "-1.5"}};
    for (const auto& [value, text] : doubles)
        EXPECT_EQ(FormatString("%d", value), text);
}

TEST(FormatString, RefusesWhatItDoesNotKnow) {
    for (const std::string format : {"ends in %", "%08X", "%d", "%s", "%i %i"}) {
        const ExceptionPtr error = Attempt([&] { FormatString(format.c_str(), 1); });
        ASSERT_TRUE(error) << format;
        EXPECT_EQ(error->Message(), "bad format '" + format + "'");
    }
}

TEST(JoinPath, AddsASeparatorOnlyWhereOneIsMissing) {
    EXPECT_EQ(JoinPath("a", "b"), "a\\b");
    EXPECT_EQ(JoinPath("a\\", "b"), "a\\b");
    EXPECT_EQ(JoinPath("a/", "b"), "a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
}

TEST(Guard, LogsAnExceptionUnderItsFunction) {
    MemoryLog log;
    EXPECT_FALSE(CatchException(&log, "A::B", [] { CheckHResult(E_FAIL, "call()"); }));
    EXPECT_TRUE(CatchException(&log, "A::B", [] { CheckHResult(S_FALSE, "call()"); }));
    EXPECT_THAT(log.Lines(), ElementsAre("0 exception in A::B call() failed: HRESULT = 0x80004005\r\n"));

    testing::internal::CaptureStderr();
    CatchException(nullptr, "A::B", [] { Throw("no log"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "(Zelmo.SIP) error: no log\r\n");
}

TEST(Guard, CatchesProcessorFaultsAgainAndAgainAndRunsDestructors) {
    MemoryLog log;
    const auto shared = std::make_shared<int>();
    EXPECT_FALSE(CatchAll(&log, "F", [&] {
        const auto held = shared;  // NOLINT(performance-unnecessary-copy-initialization)
        WriteToAddress(0);
    }));
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_FALSE(CatchAll(&log, "F", [] { ReadFromAddress(0x10); }));
    EXPECT_FALSE(CatchAll(&log, "F", [] { DivideByZero(); }));
    EXPECT_FALSE(CatchAll(&log, "F", [] { Throw("stray"); }));

    const std::string violation =
        FormatString("0 unknown exception in F (code 0xC0000005)\r\nthread [%i] ", platform::CurrentThreadId());
    EXPECT_THAT(log.Lines(), ElementsAre(violation + "attempts to write at address 0x00000000\r\n",
                                         violation + "attempts to read at address 0x00000010\r\n",
                                         "0 unknown exception in F (code 0xC0000094)\r\n",
                                         "0 unknown exception in F (code 0xE06D7363)\r\nstray"));
}

TEST(GuardDeathTest, AFaultOutsideAnyGuardIsTheHostsOwn) {
    const auto faultAfterAGuard = [](void (*hostHandler)(int)) {
        std::signal(SIGSEGV, hostHandler);
        IgnoreFailure([] { WriteToAddress(0); });
        WriteToAddress(0);
    };
    EXPECT_EXIT(faultAfterAGuard([](int) { _exit(42); }), testing::ExitedWithCode(42), "");
    EXPECT_EXIT(faultAfterAGuard(SIG_DFL), testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
}  // namespace zelmo::test

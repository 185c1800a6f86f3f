// The soak of bench/Soak.cpp, cut short, so that the sanitizers see it too.
#include <gmock/gmock.h>

#include "tests/reliability/soak/Soak.h"

namespace zelmo::test {
namespace {

TEST(ShortSoak, EveryPairOfCodecsEndsInEveryWayAndLeavesNothingBehind) {
    Soak soak;
    soak.Run(128);
    soak.Finish();
    EXPECT_GT(soak.AudibleRecordings(), 0);
}

}  // namespace
}  // namespace zelmo::test

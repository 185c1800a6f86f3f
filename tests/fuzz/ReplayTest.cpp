#include <gtest/gtest.h>

#include <iostream>

#include "tests/fuzz/targets/Target.h"

namespace zelmo::test {
namespace {

using Replay = testing::TestWithParam<std::string>;

TEST_P(Replay, SurvivesItsSeedsAndEveryInputThatOnceFailed) {
    const auto target = Targets().at(GetParam())();
    const auto inputs = KnownInputs(GetParam(), *target);
    ASSERT_FALSE(inputs.empty());
    for (const auto& [name, input] : inputs) {
        // A finding ends the process, so the last name is the one to look at.
        std::cerr << name << '\n';
        target->Run(input);
    }
}

std::vector<std::string> TargetNames() {
    std::vector<std::string> names;
    for (const auto& [name, make] : Targets())
        names.push_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(TargetNames()), [](const auto& test) { return test.param; });

}  // namespace
}  // namespace zelmo::test

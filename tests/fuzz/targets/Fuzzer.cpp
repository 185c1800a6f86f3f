// libFuzzer's entry points: fuzzer TARGET CORPUS [OPTION...]. The target's known inputs are added to the corpus first.
#include <dlfcn.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "tests/fuzz/targets/Target.h"

using namespace zelmo::test;

namespace {

/// Never destroyed: libFuzzer leaves through exit.
Target* target = nullptr;
/// Every step of the known inputs.
std::vector<std::string> knownSteps;

std::vector<std::string> StepsOf(std::string_view text) {
    std::vector<std::string> steps;
    while (!text.empty() && !target->StepOpening().empty()) {
        steps.emplace_back(text.substr(0, text.find(target->StepOpening(), 1)));
        text.remove_prefix(steps.back().size());
    }
    return steps;
}

/// Drops, repeats or adds one step, which mutations of bytes all but never do cleanly.
std::string Rearrange(std::vector<std::string> steps, std::mt19937& random) {
    const auto oneOf = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const auto place = steps.begin() + static_cast<long>(random() % steps.size());
    if (const auto kind = random() % 4; kind == 0)
        steps.erase(place);
    else
        steps.insert(place + 1, oneOf(kind == 1 ? steps : knownSteps));
    return std::accumulate(steps.begin(), steps.end(), std::string());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::span arguments(*argv, *argc);
    Check(arguments.size() >= 3 && Targets().contains(arguments[1]), "fuzzer TARGET CORPUS [OPTION...]");
    // libFuzzer goes on reading the counters of a library that the converter has unloaded.
    dlopen(ZELMO_LIBRARY_DIR "/mp3dec.dll", RTLD_NOW | RTLD_NODELETE);
    target = Targets().at(arguments[1])().release();
    // A file in place of the corpus is one input, to be run again.
    if (const std::filesystem::path corpus = arguments[2]; is_directory(corpus)) {
        for (const auto& [name, input] : KnownInputs(arguments[1], *target)) {
            WriteFile(corpus / name, input);
            std::ranges::move(StepsOf(AsText(input)), std::back_inserter(knownSteps));
        }
    }
    // libFuzzer would take the target's name for a corpus.
    arguments[1] = arguments[0];
    ++*argv;
    --*argc;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    target->Run({data, size});
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::mt19937 random(seed);
    if (knownSteps.empty() || size == 0 || random() % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    return Rearrange(StepsOf(AsText({data, size})), random).copy(reinterpret_cast<char*>(data), maxSize);
}

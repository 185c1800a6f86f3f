// libFuzzer's entry points: fuzzer TARGET CORPUS [OPTION...]. The target's known inputs are added to the corpus first.
#include <dlfcn.h>

#include "tests/fuzz/targets/Target.h"

using namespace zelmo::test;

namespace {

/// Never destroyed: libFuzzer leaves through exit.
Target* target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::span arguments(*argv, *argc);
    Check(arguments.size() >= 3 && Targets().contains(arguments[1]), "fuzzer TARGET CORPUS [OPTION...]");
    // libFuzzer goes on reading the counters of a library that the converter has unloaded.
    dlopen(ZELMO_LIBRARY_DIR "/mp3dec.dll", RTLD_NOW | RTLD_NODELETE);
    target = Targets().at(arguments[1])().release();
    // A file in place of the corpus is one input, to be run again.
    if (const std::filesystem::path corpus = arguments[2]; is_directory(corpus)) {
        for (const auto& [name, input] : KnownInputs(arguments[1], *target))
            WriteFile(corpus / name, input);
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

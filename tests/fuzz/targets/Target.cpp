#include "tests/fuzz/targets/Target.h"

#include <cstdlib>
#include <iostream>

namespace zelmo::test {

const std::map<std::string, std::unique_ptr<Target> (*)()>& Targets() {
    static const std::map<std::string, std::unique_ptr<Target> (*)()> kTargets{{"sip", MakeSipTarget},
                                                                               {"sdp", MakeSdpTarget},
                                                                               {"rtp", MakeRtpTarget},
                                                                               {"file", MakeFileTarget},
                                                                               {"codec", MakeCodecTarget}};
    return kTargets;
}

std::map<std::string, Bytes> KnownInputs(const std::string& name, const Target& target) {
    std::map<std::string, Bytes> inputs;
    for (const Bytes& seed : target.GeneratedSeeds())
        inputs.emplace("generated-" + std::to_string(inputs.size()), seed);
    const std::string folder = ZELMO_SOURCE_DIR "/tests/fuzz/inputs/" + name;
    if (std::filesystem::exists(folder)) {
        for (const auto& file : std::filesystem::directory_iterator(folder))
            inputs.emplace(file.path().filename(), ReadFile(file.path()));
    }
    return inputs;
}

void Check(bool condition, std::string_view expectation, std::string_view details) {
    if (condition)
        return;
    std::cerr << "expected: " << expectation << '\n' << details << '\n';
    std::abort();
}

Bytes InputReader::Take(size_t count) {
    const auto taken = rest_.first(std::min(count, rest_.size()));
    rest_ = rest_.subspan(taken.size());
    return {taken.begin(), taken.end()};
}

}  // namespace zelmo::test

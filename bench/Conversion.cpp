// Whole-file conversion of 44.1 kHz stereo PCM to A-law: its speed beside sox, and its memory.
#include <stdexcept>

#include "bench/Benchmark.h"
#include "interfaces/AudioConvertor.h"
#include "tests/support/Process.h"
#include "tests/support/Speech.h"

namespace zelmo::bench {
namespace {

constexpr int kALawTag = 6;

std::string MakeInput(const test::TemporaryFolder& folder, int minutes) {
    const std::string mono = folder / "mono.raw";
    std::string stereo = folder / (std::to_string(minutes) + ".wav");
    test::WriteFile(mono, test::ToBytes(test::SpeechLasting(60.0 * minutes, 44100)));
    test::RunCommand({"sox", "-r", "44100", "-e", "signed", "-b", "16", mono, "-c", "2", stereo});
    return stereo;
}

void Convert(const std::string& inPath, const std::string& outPath) {
    if (ConvertAudioFile2(inPath.c_str(), outPath.c_str(), kALawTag, 0, nullptr) != 0)
        throw std::runtime_error("cannot convert " + inPath);
}

const Benchmark kConversion("conversion", [] {
    const test::TemporaryFolder folder;
    const std::string shortInput = MakeInput(folder, 1);
    const std::string longInput = MakeInput(folder, 10);
    const std::string output = folder / "out.wav";

    const Time ours = Fastest([&] { Convert(longInput, output); });
    // Like us, sox is not to dither.
    const Time sox = Fastest([&] {
        test::RunCommand({"sox", "-D", longInput, "-r", "8000", "-c", "1", "-e", "a-law", output});
    });
    Report({"10 min of 44.1 kHz stereo to A-law, against sox", "s CPU", ours.cpuSeconds, sox.cpuSeconds, AtMost(1)});
    Report({"the same by the clock", "s", ours.wallSeconds, sox.wallSeconds, AtMost(1)});

    const double shortMemory = PeakMemoryGrowth([&] { Convert(shortInput, output); });
    const double longMemory = PeakMemoryGrowth([&] { Convert(longInput, output); });
    Report({"peak memory for 1 min (10 MiB)", "MiB", shortMemory});
    Report({"further memory for 10 min (101 MiB)", "MiB", longMemory - shortMemory, std::nullopt, AtMost(0.5)});
});

}  // namespace
}  // namespace zelmo::bench

// The G.723.1 frame exports against ffmpeg's codec, on five minutes of speech.
#include <memory>

#include "bench/Benchmark.h"
#include "interfaces/AudioConvertor.h"
#include "tests/support/Process.h"
#include "tests/support/Speech.h"

namespace zelmo::bench {
namespace {

constexpr int kPayloadType = 4;
constexpr size_t kFrameSamples = 240;
constexpr unsigned kFrameBytes = 24;
constexpr double kSeconds = 300;

void Encode(const test::Pcm& pcm) {
    const std::unique_ptr<AudioEncoder, void (*)(AudioEncoder*)> encoder(CreateEncoder(kPayloadType, nullptr),
                                                                         DestroyEncoder);
    test::Bytes frame(kFrameBytes);
    for (size_t start = 0; start + kFrameSamples <= pcm.size(); start += kFrameSamples) {
        unsigned length = kFrameBytes;
        EncodeFrom8kHzPCM(encoder.get(), &pcm[start], frame.data(), &length);
    }
}

void Decode(const test::Bytes& frames) {
    const std::unique_ptr<AudioDecoder, void (*)(AudioDecoder*)> decoder(CreateDecoder(kPayloadType, nullptr),
                                                                         DestroyDecoder);
    test::Pcm pcm(kFrameSamples);
    for (size_t start = 0; start + kFrameBytes <= frames.size(); start += kFrameBytes)
        DecodeTo8kHzPCM(decoder.get(), &frames[start], kFrameBytes, pcm.data());
}

/// What ffmpeg needs beyond a run that only copies the same packets, so that just its codec is counted.
double FfmpegSeconds(const std::vector<std::string>& input, const std::string& codec) {
    const auto seconds = [&](const std::string& outputCodec) {
        std::vector<std::string> command{"ffmpeg", "-nostdin"};
        command.insert(command.end(), input.begin(), input.end());
        command.insert(command.end(), {"-c:a", outputCodec, "-f", "null", "-"});
        return Fastest([&] { test::RunCommand(command); }, 3).cpuSeconds;
    };
    return seconds(codec) - seconds("copy");
}

const Benchmark kG723Speed("g723", [] {
    const test::TemporaryFolder folder;
    const test::Pcm speech = test::SpeechLasting(kSeconds);
    test::WriteFile(folder / "speech", test::ToBytes(speech));
    test::RunCommand({"ffmpeg", "-nostdin", "-f", "s16le", "-ar", "8000", "-i", folder / "speech", "-f", "g723_1",
                      folder / "frames"});
    const test::Bytes frames = test::ReadFile(folder / "frames");

    Report({"G.723.1 encoding of 5 minutes, against ffmpeg", "s CPU", Fastest([&] { Encode(speech); }).cpuSeconds,
            FfmpegSeconds({"-f", "s16le", "-ar", "8000", "-i", folder / "speech"}, "g723_1"), AtMost(1 / 1.5)});
    Report({"G.723.1 decoding of 5 minutes, against ffmpeg", "s CPU", Fastest([&] { Decode(frames); }).cpuSeconds,
            FfmpegSeconds({"-f", "g723_1", "-i", folder / "frames"}, "pcm_s16le"), AtMost(1)});
});

}  // namespace
}  // namespace zelmo::bench

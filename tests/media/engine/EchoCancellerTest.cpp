#include <gmock/gmock.h>

#include "common/WavHeader.h"
#include "media/engine/EchoCanceller.h"
#include "tests/host/Terms.h"

namespace zelmo::test {
namespace {

TEST(EchoCanceller, TakesTheEchoOfSpeechOutOfWhatATermReceives) {
    TestHost host;
    host.StartByHand();
    const Pcm speech = SpeechLasting(9);
    for (const auto& [echoMs, latencyMs] : {std::pair{40, 0}, std::pair{240, 200}}) {
        Pcm echo(echoMs * 8);
        for (const int16_t sample : speech)
            echo.push_back(static_cast<int16_t>(sample / 2));
        const auto talker = ProbeTerm::Make("talker", PayloadType::Pcma, Encode(PayloadType::Pcma, speech));
        const auto line = ProbeTerm::Make("line", PayloadType::Pcma, Encode(PayloadType::Pcma, echo), false);
        line->echoReferenceTerm = line.Get();
        line->ActivateOrChangeMediaFlow(true, PayloadType::Pcma, 128, latencyMs);
        Connect(talker, line);
        Connect(line, talker);
        host.Tick(900);

        const auto after5s = [](const Pcm& pcm) { return LevelDb(PcmView(pcm).subspan(40'000, 32'000)); };
        const double takenOut = after5s(echo) - after5s(Decode(PayloadType::Pcma, talker->Sent()));
        RecordProperty("dB at " + std::to_string(echoMs), std::to_string(takenOut));
        EXPECT_GT(takenOut, 20) << echoMs;
    }
}

TEST(EchoCanceller, RecordsTheFramesThatAlternateAndStaysInItsFolder) {
    const TemporaryFolder folder;
    TestHost host;
    host.settings->Set(Setting::EchoCancellerRecording, 1);
    host.settings->Set(Setting::EchoCancellerFolder, folder / "debug");
    host.StartByHand();
    {
        EchoCanceller canceller("../..\\sip:x", 80, 128, 0);
        Pcm frame(80, 1000);
        canceller.Capture(frame);
        EXPECT_EQ(frame, Pcm(80, 1000));
        canceller.Playback(frame);
        canceller.Playback(frame);
        canceller.Capture(frame);
        canceller.Playback(Pcm(240));
    }
    std::map<std::string, size_t> samples;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "debug")) {
        if (entry.is_regular_file())
            samples[entry.path().filename().string().substr(8)] =
                ParseWavImage(ReadFile(entry.path()))->data.size() / 2;
    }
    EXPECT_EQ(samples,
              (std::map<std::string, size_t>{
                  {"_.._.._sip_x_capture.wav", 80}, {"_.._.._sip_x_playback.wav", 320}, {"_.._.._sip_x_ec.wav", 80}}));

    host.settings->Set(Setting::EchoCancellerFolder, "/dev/null");
    const auto term = ProbeTerm::Make("term", PayloadType::Pcma, {}, false);
    term->ActivateOrChangeMediaFlow(false, PayloadType::Pcma, 128, 0);
    EXPECT_EQ(term->GetState(), LocalMediaTerm::State::Inactive);
    EXPECT_EQ(host.log->Count("cannot open media file '/dev/null"), 1U);
}

}  // namespace
}  // namespace zelmo::test

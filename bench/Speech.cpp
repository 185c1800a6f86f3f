// The media tick while voices speak and recognizers listen.
#include <algorithm>

#include "bench/Benchmark.h"
#include "bench/RealTimeTicks.h"
#include "tests/host/SpeechTerms.h"

namespace zelmo::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kLines = 12;

/// A caller who says one command after another to a recognizer of their own.
class Line {
public:
    explicit Line(test::TestHost& host) : host_(host), recognizer_(MakeRecognizer(host, "yes,no,operator", *heard_)) {}

    void SayNext() {
        constexpr const char* kCommands[] = {"yes", "no", "operator"};
        if (player_)
            test::Finish(player_);
        said_.emplace_back(kCommands[said_.size() % std::size(kCommands)]);
        player_ = MakeTtsPlayer(host_, said_.back(), *MakeCom<test::PlayerEvents>());
        test::Connect(player_, recognizer_);
    }

    bool HeardAll() {
        // A command is reported with a frame, so one that was decoded late needs the line to go on.
        auto silence = MakeMemoryPlayer(host_, test::Encode(PayloadType::Pcma, test::Pcm(8000)),
                                        *MakeCom<test::PlayerEvents>(), 10);
        test::Connect(silence, recognizer_);
        const bool heardAll = test::WaitUntil([&] { return host_.Tick(), heard_->Commands() == said_; }, 3s);
        test::Finish(silence, player_, recognizer_);
        return heardAll;
    }

private:
    test::TestHost& host_;
    const ComPtr<test::RecognizerEvents> heard_ = MakeCom<test::RecognizerEvents>();
    ComPtr<ILocalMediaTerm> recognizer_;
    ComPtr<ILocalMediaTerm> player_;
    std::vector<std::string> said_;
};

// One thread ticks every term, where a gateway would spread them over four, and all callers speak at the same moment.
const Benchmark kSpeechLoad("speech", [] {
    constexpr int kCommandsPerLine = 6;
    constexpr int kTicksPerCommand = 200;
    test::PreloadSpeechEngine();
    test::TestHost host;
    host.log->keptLevel = LogLevel::Error;
    host.StartByHand();
    host.StartSignalizationThread();
    std::vector<Line> lines;
    const double memory = PeakMemoryGrowth([&] {
        while (lines.size() < kLines)
            lines.emplace_back(host);
    });

    LongestTick longest;
    const Time time = Measure([&] {
        for (int command = 0; command < kCommandsPerLine; ++command) {
            std::ranges::for_each(lines, &Line::SayNext);
            TickInRealTime(host, kTicksPerCommand, longest);
        }
    });

    Report({"longest tick with 12 voices and 12 recognizers", "ms", longest.ms, std::nullopt, AtMost(10)});
    Report({"the same without the time lost to other threads", "ms CPU", longest.cpuMs});
    Report({"lines on which every command was heard once", "of 12",
            static_cast<double>(std::ranges::count_if(lines, &Line::HeardAll)), std::nullopt, AtLeast(kLines)});
    Report({"processor load of those 12 lines", "% of a core", 100 * time.cpuSeconds / time.wallSeconds});
    Report({"memory of a recognizer", "MiB", memory / kLines});
});

}  // namespace
}  // namespace zelmo::bench

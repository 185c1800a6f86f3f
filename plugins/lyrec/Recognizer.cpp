#include "plugins/lyrec/Recognizer.h"

#include <utility>

#include "common/G711.h"

namespace zelmo::lyrec {

namespace {

constexpr size_t kLongestBacklog = 120 * 8000;
/// A sender that suppresses silence marks the end of an utterance by sending nothing.
constexpr std::chrono::milliseconds kStreamGap{500};
constexpr std::chrono::milliseconds kPollPeriod{10};

}  // namespace

Recognizer::Recognizer(const std::string& commands) : decoder_(commands), thread_("recognizer", [this] { Run(); }) {}

bool Recognizer::Put(std::span<const uint8_t> alaw) {
    std::lock_guard lock(mutex_);
    if (failed_ || audio_.size() > kLongestBacklog)
        return false;
    audio_.insert(audio_.end(), alaw.begin(), alaw.end());
    return true;
}

std::optional<std::string> Recognizer::TakeCommand() {
    std::lock_guard lock(mutex_);
    if (commands_.empty())
        return std::nullopt;
    std::string command = std::move(commands_.front());
    commands_.pop_front();
    return command;
}

void Recognizer::Run() try {
    UtteranceDetector detector;
    while (!stop_) {
        const std::vector<uint8_t> audio = WaitForAudio();
        if (audio.empty())
            Decode(detector.Flush());
        for (const uint8_t code : audio)
            Decode(detector.Add(kALaw.Decode(code)));
    }
} catch (const std::exception&) {
    std::lock_guard lock(mutex_);
    failed_ = true;
}

std::vector<uint8_t> Recognizer::WaitForAudio() {
    // Polled, because a thread that the caller wakes tends to take over the caller's processor in mid-tick.
    for (int poll = 0; poll < kStreamGap / kPollPeriod && !stop_; ++poll) {
        std::this_thread::sleep_for(kPollPeriod);
        std::lock_guard lock(mutex_);
        if (!audio_.empty())
            return std::exchange(audio_, {});
    }
    return {};
}

void Recognizer::Decode(const std::optional<Utterance>& utterance) {
    if (!utterance || stop_)
        return;
    const std::vector<std::string> heard = decoder_.Decode(*utterance);
    std::lock_guard lock(mutex_);
    commands_.insert(commands_.end(), heard.begin(), heard.end());
}

}  // namespace zelmo::lyrec

#include "platform/voice/Voice.h"

#include <algorithm>
#include <condition_variable>
#include <utility>

#include "platform/FaultGuard.h"
#include "platform/voice/SpokenText.h"

namespace zelmo::platform {

/// Carries NotifyAgain to the voice's thread.
class Voice::Reminder {
public:
    void Set() {
        std::lock_guard lock(mutex_);
        isSet_ = true;
        wasSet_.notify_one();
    }

    bool Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(isSet_, false);
    }

    /// False when the voice is stopped first.
    bool Wait(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        return wasSet_.wait(lock, stop, [&] { return std::exchange(isSet_, false); });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any wasSet_;
    bool isSet_ = false;
};

/// The work of the voice's thread.
class Voice::Speaker {
public:
    Speaker(VoiceOutput& output, Reminder& reminder, std::stop_token stop)
        : output_(output), reminder_(reminder), stop_(std::move(stop)) {}

    void Run(const Synthesizer& synthesizer, std::u16string_view text) {
        VoiceEvent::Kind ending = VoiceEvent::Kind::EndOfInput;
        try {
            const FaultGuard guard;
            Speak(synthesizer, SpokenText(text));
        } catch (...) {
            ending = VoiceEvent::Kind::Failure;
        }
        output_.Flush();
        Raise(ending);
        while (!events_.empty() && reminder_.Wait(stop_))
            Notify();
    }

private:
    /// Writing in small pieces keeps the thread quick to see a reminder.
    static constexpr size_t kPieceSamples = 80;
    /// Listeners, a recognizer among them, tell from a pause that the speaker has finished.
    static constexpr std::array<int16_t, Speech::kSampleRate * 6 / 10> kClosingPause{};

    void Speak(const Synthesizer& synthesizer, std::string_view text) {
        for (bool isFirst = true; !text.empty() && !stop_.stop_requested(); isFirst = false) {
            const std::string_view phrase = isFirst ? TakeFirstPhrase(text) : TakePhrase(text);
            synthesizer.Synthesize(std::string(phrase), [&](const Speech& piece) {
                Say(piece);
                return !stop_.stop_requested();
            });
        }
        if (written_ > 0)
            Write(kClosingPause);
    }

    void Say(const Speech& piece) {
        const std::span<const int16_t> samples = piece.samples;
        size_t done = 0;
        for (const Speech::Mark& mark : piece.marks) {
            Write(samples.subspan(done, mark.position - done));
            done = mark.position;
            Raise(VoiceEvent::Kind::Viseme, mark.viseme);
        }
        Write(samples.subspan(done));
    }

    void Write(std::span<const int16_t> samples) {
        while (!samples.empty() && !stop_.stop_requested()) {
            const auto piece = samples.first(std::min(samples.size(), kPieceSamples));
            output_.Write(piece, stop_);
            written_ += piece.size();
            samples = samples.subspan(piece.size());
            if (!events_.empty() && reminder_.Take())
                Notify();
        }
    }

    void Raise(VoiceEvent::Kind kind, int viseme = 0) {
        events_.push({kind, written_, viseme});
        Notify();
    }

    void Notify() {
        if (!stop_.stop_requested())
            output_.Notify(events_, stop_);
    }

    VoiceOutput& output_;
    Reminder& reminder_;
    const std::stop_token stop_;
    std::queue<VoiceEvent> events_;
    uint32_t written_ = 0;
};

Voice::Voice(VoiceThreads& threads, Synthesizer synthesizer, std::u16string text, std::shared_ptr<VoiceOutput> output)
    : reminder_(std::make_shared<Reminder>()) {
    threads.Start(stop_, [synthesizer, text = std::move(text), output = std::move(output), reminder = reminder_,
                          stop = stop_.get_token()] { Speaker(*output, *reminder, stop).Run(synthesizer, text); });
}

void Voice::NotifyAgain() {
    reminder_->Set();
}

}  // namespace zelmo::platform

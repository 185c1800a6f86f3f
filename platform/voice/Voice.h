#pragma once

#include <cstdint>
#include <memory>
#include <queue>
#include <span>
#include <stop_token>
#include <string>

#include "platform/voice/Synthesizer.h"
#include "platform/voice/VoiceThreads.h"

namespace zelmo::platform {

struct VoiceEvent {
    enum class Kind {
        Viseme,      ///< the mouth takes another shape
        EndOfInput,  ///< all of the text is written; the last event
        Failure,     ///< the rest of the text is not spoken; the last event
    };

    Kind kind;
    /// The samples that had been written when it happened.
    uint32_t position;
    int viseme;
};

/// Where a voice's audio and events go. It is called on the voice's thread alone, and must not throw.
class VoiceOutput {
public:
    virtual ~VoiceOutput() = default;

    /// Takes 8 kHz mono samples. It holds the voice back by not returning, but only until `stop` is requested.
    virtual void Write(std::span<const int16_t> samples, const std::stop_token& stop) = 0;
    /// No samples will follow.
    virtual void Flush() = 0;
    /// There are events. Those left in the queue come again with the next event, or after Voice::NotifyAgain.
    virtual void Notify(std::queue<VoiceEvent>& events, const std::stop_token& stop) = 0;
};

/// Speaks one text on a thread of its own. Any thread may use it and drop it, the voice's own included.
class Voice {
public:
    /// The text may hold XML markup; see SpokenText. The voice keeps the output until its thread ends. Throws when
    /// there is no thread to be had.
    Voice(VoiceThreads& threads, Synthesizer synthesizer, std::u16string text, std::shared_ptr<VoiceOutput> output);
    Voice(const Voice&) = delete;
    ~Voice() { Stop(); }

    /// Has the voice's thread offer the events that the output has left waiting.
    void NotifyAgain();
    /// Returns at once; the thread may still be inside a call to the output. It ends within a piece of audio, or when
    /// Flite has planned the phrase at hand, which for the first one is a sentence.
    void Stop() { stop_.request_stop(); }

private:
    class Reminder;
    class Speaker;

    std::stop_source stop_;
    std::shared_ptr<Reminder> reminder_;
};

}  // namespace zelmo::platform

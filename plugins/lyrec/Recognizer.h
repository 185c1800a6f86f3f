#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Thread.h"
#include "plugins/lyrec/CommandDecoder.h"

namespace zelmo::lyrec {

/// Listens to one stream for commands. Decoding runs on a thread of its own, so callers, who may be on any thread,
/// only ever touch the two queues.
class Recognizer {
public:
    /// Throws as CommandDecoder does.
    explicit Recognizer(const std::string& commands);
    ~Recognizer() { stop_ = true; }

    /// False when decoding has failed, or is so far behind that the audio is dropped.
    bool Put(std::span<const uint8_t> alaw);
    std::optional<std::string> TakeCommand();

private:
    void Run();
    /// Empty when the stream has stopped for a while.
    std::vector<uint8_t> WaitForAudio();
    void Decode(const std::optional<Utterance>& utterance);

    CommandDecoder decoder_;
    std::mutex mutex_;
    std::vector<uint8_t> audio_;
    std::deque<std::string> commands_;
    bool failed_ = false;
    std::atomic<bool> stop_ = false;
    platform::Thread thread_;
};

}  // namespace zelmo::lyrec

#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/Thread.h"

namespace zelmo::platform {

/// Owns the threads on which voices speak, so that whoever drops a voice need not wait for its thread: that may be
/// the caller itself, or be held up by a lock that the caller has. Any thread may start another.
class VoiceThreads {
public:
    /// Stops every thread and waits for it, except for the calling one.
    ~VoiceThreads();

    /// The work must not throw, and must end soon after `stop` asks for it.
    void Start(std::stop_source stop, std::function<void()> work);

private:
    struct Progress {
        std::atomic<uint32_t> threadId = 0;
        std::atomic<bool> finished = false;
    };

    struct Entry {
        std::stop_source stop;
        std::shared_ptr<Progress> progress;
        Thread thread;
    };

    std::mutex mutex_;
    std::list<Entry> entries_;
};

}  // namespace zelmo::platform

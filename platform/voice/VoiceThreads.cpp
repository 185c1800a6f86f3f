#include "platform/voice/VoiceThreads.h"

namespace zelmo::platform {

VoiceThreads::~VoiceThreads() {
    for (Entry& entry : entries_) {
        entry.stop.request_stop();
        if (entry.progress->threadId == CurrentThreadId())
            entry.thread.JoinUntil(std::chrono::steady_clock::now());
    }
}

void VoiceThreads::Start(std::stop_source stop, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    entries_.remove_if([](const Entry& entry) { return entry.progress->finished.load(); });

    auto progress = std::make_shared<Progress>();
    Thread thread("ttsThread", [work = std::move(work), progress]() mutable {
        progress->threadId = CurrentThreadId();
        work();
        // What the work holds may take its time to go, and joining a finished thread must not.
        work = nullptr;
        progress->finished = true;
    });
    entries_.push_back({std::move(stop), std::move(progress), std::move(thread)});
}

}  // namespace zelmo::platform

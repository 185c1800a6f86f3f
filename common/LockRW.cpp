#include "common/LockRW.h"

#include <algorithm>

#include "common/Exception.h"
#include "platform/Thread.h"

namespace zelmo {
namespace {

constexpr const char* kUnit = ".\\common\\lock";

}  // namespace

void LockRW::WaitToRead() {
    const uint32_t self = platform::CurrentThreadId();
    std::unique_lock lock(section_);
    if (owner_ == self)
        ThrowErrorIn("LockRW::WaitToRead", "this thread already has exclusive write access to resource", kUnit);

    if (const auto reader = FindReader(self); reader != readers_.end()) {
        ++reader->depth;
    } else if (owner_ == kNobody && waitingWriters_.empty()) {
        readers_.push_back({self, 1});
    } else {
        waitingReaders_.push_back({self, 1});
        readersGate_.wait(lock, [&] { return FindReader(self) != readers_.end(); });
    }
}

void LockRW::WaitToWrite(Action hurryReaders) {
    const uint32_t self = platform::CurrentThreadId();
    std::unique_lock lock(section_);
    if (FindReader(self) != readers_.end()) {
        ThrowErrorIn("LockRW::WaitToWrite",
                     "this thread holds read access to resource (media cannot be changed from a media callback)",
                     kUnit);
    }

    if (owner_ == kNobody && readers_.empty()) {
        owner_ = self;
    } else if (owner_ != self) {
        waitingWriters_.push_back(self);
        hurryReaders();
        writersGate_.wait(lock, [&] { return owner_ == self; });
    }
    ++writeRecursion_;
}

void LockRW::Done() {
    const uint32_t self = platform::CurrentThreadId();
    const std::lock_guard lock(section_);
    if (owner_ == self) {
        if (--writeRecursion_ == 0)
            owner_ = kNobody;
    } else if (const auto reader = FindReader(self); reader != readers_.end()) {
        if (--reader->depth == 0)
            readers_.erase(reader);
    } else {
        ThrowErrorIn("LockRW::Done", "this thread has no access to resource", kUnit);
    }
    if (owner_ == kNobody && readers_.empty())
        HandOver();
}

LockRW::Access LockRW::Held() {
    const uint32_t self = platform::CurrentThreadId();
    const std::lock_guard lock(section_);
    if (owner_ == self)
        return Access::Write;
    return FindReader(self) != readers_.end() ? Access::Read : Access::None;
}

size_t LockRW::WaitingCount() {
    const std::lock_guard lock(section_);
    return waitingReaders_.size() + waitingWriters_.size();
}

std::vector<LockRW::Reader>::iterator LockRW::FindReader(uint32_t thread) {
    return std::find_if(readers_.begin(), readers_.end(),
                        [&](const Reader& reader) { return reader.thread == thread; });
}

void LockRW::HandOver() {
    if (waitingReaders_.empty())
        writersAheadOfReaders_ = 0;
    if (!waitingWriters_.empty() && writersAheadOfReaders_ < kMostWritersAheadOfReaders) {
        ++writersAheadOfReaders_;
        owner_ = waitingWriters_.front();
        waitingWriters_.erase(waitingWriters_.begin());
        writersGate_.notify_all();
    } else if (!waitingReaders_.empty()) {
        writersAheadOfReaders_ = 0;
        readers_.swap(waitingReaders_);
        readersGate_.notify_all();
    }
}

}  // namespace zelmo

#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/FunctionRef.h"

namespace zelmo {

/// Many readers or one writer. Waiting writers come first, in their order; a thread may repeat the access that it
/// holds, but asking for the other kind raises an Exception, since that wait could never end.
class LockRW {
public:
    enum class Access { None, Read, Write };

    void WaitToRead();
    /// When the caller has to wait, `hurryReaders` runs first. By then no new reader gets in; it must not use this
    /// lock.
    void WaitToWrite(Action hurryReaders = [] {});
    /// Gives back one level of the calling thread's access; raises when it has none.
    void Done();

    /// What the calling thread holds.
    Access Held();
    /// How many threads wait for access.
    size_t WaitingCount();

private:
    struct Reader {
        uint32_t thread;
        int depth;
    };

    static constexpr uint32_t kNobody = UINT32_MAX;
    /// Without a limit, two busy writers would hand the lock to each other for ever, and no audio would move.
    static constexpr int kMostWritersAheadOfReaders = 8;

    std::vector<Reader>::iterator FindReader(uint32_t thread);
    /// Passes a lock that has become free straight to those next in line, so that no newcomer overtakes them.
    void HandOver();

    std::mutex section_;
    std::condition_variable readersGate_;
    std::condition_variable writersGate_;
    uint32_t owner_ = kNobody;
    int writeRecursion_ = 0;
    int writersAheadOfReaders_ = 0;
    std::vector<Reader> readers_;
    std::vector<Reader> waitingReaders_;
    std::vector<uint32_t> waitingWriters_;
};

}  // namespace zelmo

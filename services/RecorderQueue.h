#pragma once

#include <atomic>
#include <memory>
#include <source_location>
#include <span>
#include <string>

#include "common/Host.h"
#include "common/PointerList.h"
#include "platform/Thread.h"

namespace zelmo {

class RecorderFile;
struct RecorderQueueTask;

/// Takes the recorders' disk work and the writing of delay reports off the media threads. Any thread fills slots of
/// its ring, without a lock or an allocation; one writer thread executes them in order.
class RecorderQueue {
public:
    static constexpr int kCapacity = 0x20000;

    RecorderQueue();
    ~RecorderQueue();

    /// The file is the queue's; the caller may pass it to the two below until it has closed it.
    RecorderFile* EnqueueOpen(std::string path, std::string recorderName);
    /// Drops the frame, and warns once for the file, while more than half of the ring is pending.
    void EnqueueWrite(RecorderFile* file, std::span<const uint8_t> frame);
    void EnqueueClose(RecorderFile* file);

    /// Drops the report while more than half of the ring is pending. Long names are cut; objectName may be null.
    void EnqueueWriteDelayToLog(LogLevel level, const char* objectName, const char* action, std::source_location where,
                                double delayMs);

    int Pending() const { return pending_; }

    /// Executes what is pending, completes the files that are still open and ends the writer thread.
    void Stop();

private:
    struct Slot;
    struct FreeSlots {
        void operator()(Slot* slots) const;
    };

    bool IsHalfFull() const { return pending_ > kCapacity / 2; }
    void Fill(const RecorderQueueTask& task);
    void WakeWriter();
    void ThreadProcedure();
    void ExecuteReadyTasks();
    void Execute(const RecorderQueueTask& task);

    std::unique_ptr<Slot[], FreeSlots> slots_;
    std::atomic<uint32_t> writeCounter_{0};
    std::atomic<int> pending_{0};
    std::atomic<uint32_t> wakeUps_{0};
    std::atomic<bool> stop_{false};

    /// The writer thread's own.
    uint32_t readCounter_ = 0;
    OwningPointerList<RecorderFile> files_;

    platform::Thread thread_;
};

}  // namespace zelmo

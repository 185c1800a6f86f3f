#include "services/RecorderQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/Format.h"
#include "platform/System.h"
#include "services/Log.h"
#include "services/Payload.h"
#include "services/PublicMethod.h"
#include "services/RecorderFile.h"

namespace zelmo {

/// A plain record that owns nothing, so that zeroed memory is a ring of them.
struct RecorderQueueTask {
    enum class Kind { Open, Write, Close, WriteDelay };

    struct Frame {
        size_t dataSize;
        uint8_t data[kMaxFrameBytes];
    };

    struct Delay {
        double delayMs;
        LogLevel level;
        platform::LocalTime time;
        uint32_t thread;
        uint32_t line;
        const char* file;
        char action[50];
        char objectName[32];
    };

    void Execute_WriteDelay() const {
        DelayLog()->Write(FormatString("critical delay = %dms in %s file %s line %i (time: %u:%u.%u, thread: %u)",
                                       delay.delayMs, delay.action, delay.file, delay.line, delay.time.minute,
                                       delay.time.second, delay.time.millisecond, delay.thread),
                          delay.level);
        if (*delay.objectName)
            DelayLog()->Write(FormatString("\t\tdelay related object name = '%s'", delay.objectName), delay.level);
    }

    Kind kind;
    RecorderFile* file;
    union {
        Frame frame;
        Delay delay;
    };
};

struct RecorderQueue::Slot {
    std::atomic_ref<bool> IsFilled() { return std::atomic_ref(filled); }

    bool filled;
    RecorderQueueTask task;
};

void RecorderQueue::FreeSlots::operator()(Slot* slots) const {
    std::free(slots);
}

// The system backs only those pages of a calloc block that get used.
RecorderQueue::RecorderQueue()
    : slots_(static_cast<Slot*>(std::calloc(kCapacity, sizeof(Slot)))),
      thread_("recorderQueue", [this] { CatchAll("RecorderQueue::ThreadProcedure", [this] { ThreadProcedure(); }); }) {
    if (!slots_) {
        Stop();
        throw std::bad_alloc();
    }
}

RecorderQueue::~RecorderQueue() {
    Stop();
}

RecorderFile* RecorderQueue::EnqueueOpen(std::string path, std::string recorderName) {
    auto file = std::make_unique<RecorderFile>(std::move(path), std::move(recorderName));
    Fill({RecorderQueueTask::Kind::Open, file.get(), {}});
    return file.release();
}

void RecorderQueue::EnqueueWrite(RecorderFile* file, std::span<const uint8_t> frame) {
    if (IsHalfFull()) {
        file->WarnOfOverflow(pending_);
        return;
    }
    RecorderQueueTask task{RecorderQueueTask::Kind::Write, file, {{frame.size(), {}}}};
    Assert(frame.size() <= sizeof task.frame.data, "this->dataSize >= dataSize");
    std::copy(frame.begin(), frame.end(), task.frame.data);
    Fill(task);
}

void RecorderQueue::EnqueueClose(RecorderFile* file) {
    Fill({RecorderQueueTask::Kind::Close, file, {}});
}

void RecorderQueue::EnqueueWriteDelayToLog(LogLevel level, const char* objectName, const char* action,
                                           std::source_location where, double delayMs) {
    if (IsHalfFull())
        return;
    RecorderQueueTask task{RecorderQueueTask::Kind::WriteDelay, nullptr, {}};
    task.delay = {
        delayMs, level, platform::GetLocalTime(), platform::CurrentThreadId(), where.line(), where.file_name(), {}, {}};
    std::snprintf(task.delay.action, sizeof task.delay.action, "%s", action);
    std::snprintf(task.delay.objectName, sizeof task.delay.objectName, "%s", objectName ? objectName : "");
    Fill(task);
}

void RecorderQueue::Stop() {
    stop_ = true;
    WakeWriter();
    thread_.Join();
    ExecuteReadyTasks();
    for (const auto& file : files_)
        CatchAll("RecorderQueueTask::Execute_Close", [&] { file->Execute_Close(); });
}

void RecorderQueue::Fill(const RecorderQueueTask& task) {
    // Counted before a slot is reserved: the writer would wait for ever at one that stayed unfilled.
    const int pendingBefore = pending_++;
    if (pendingBefore >= kCapacity) {
        --pending_;
        Throw("Assertion failed: isFree");
    }
    Slot& slot = slots_[writeCounter_++ % kCapacity];
    slot.task = task;
    slot.IsFilled() = true;
    if (pendingBefore == 0)
        WakeWriter();
}

void RecorderQueue::WakeWriter() {
    ++wakeUps_;
    wakeUps_.notify_one();
}

void RecorderQueue::ThreadProcedure() {
    // While there is work the thread polls, so that producers have nobody to wake; without any it sleeps.
    for (uint32_t wakeUps = wakeUps_; !stop_; wakeUps = wakeUps_) {
        if (pending_ == 0) {
            wakeUps_.wait(wakeUps);
        } else {
            ExecuteReadyTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void RecorderQueue::ExecuteReadyTasks() {
    while (pending_ > 0) {
        Slot& slot = slots_[readCounter_ % kCapacity];
        if (!slot.IsFilled())
            break;
        Execute(slot.task);
        slot.IsFilled() = false;
        ++readCounter_;
        --pending_;
    }
    // An empty ring starts again at its first slot, so it takes only as much memory as its longest backlog.
    if (uint32_t empty = readCounter_; writeCounter_.compare_exchange_strong(empty, 0))
        readCounter_ = 0;
}

void RecorderQueue::Execute(const RecorderQueueTask& task) {
    switch (task.kind) {
        case RecorderQueueTask::Kind::Open:
            files_.Add(std::unique_ptr<RecorderFile>(task.file));
            CatchAll("RecorderQueueTask::Execute_Open", [&] { task.file->Execute_Open(); });
            break;
        case RecorderQueueTask::Kind::Write:
            CatchAll("RecorderQueueTask::Execute_Write", [&] {
                task.file->Execute_Write({task.frame.data, task.frame.dataSize});
            });
            break;
        case RecorderQueueTask::Kind::Close:
            CatchAll("RecorderQueueTask::Execute_Close", [&] { task.file->Execute_Close(); });
            files_.Remove(task.file);
            break;
        case RecorderQueueTask::Kind::WriteDelay:
            CatchAll("RecorderQueueTask::Execute_WriteDelay", [&] { task.Execute_WriteDelay(); });
            break;
    }
}

}  // namespace zelmo

// Work that other threads hand to the signalization thread.
#pragma once

#include <functional>

#include "common/TaskProcessor.h"

namespace zelmo {

/// From any thread. The task runs in the next HandleEvents; it is released unrun when the gateway stops first.
void EnqueueTask(ComPtr<ProcessorTask> task);

/// Runs and releases, in their order, the tasks that wait now. One that fails is logged.
void DequeueTasks();

/// The list takes tasks between these two; closing it releases what waits.
void OpenTaskList();
void CloseTaskList();

/// Runs an action that needs the resources lock for writing: at once, or later on the signalization thread when the
/// caller is in a media callback. It runs in any case, at the latest when the gateway stops.
void RunOutsideMediaCallback(std::function<void()> action);

}  // namespace zelmo

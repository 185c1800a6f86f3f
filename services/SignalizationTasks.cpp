#include "services/SignalizationTasks.h"

#include <mutex>
#include <vector>

#include "common/Format.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"
#include "stack/sip/Endpoint.h"

namespace zelmo {
namespace {

using Tasks = std::vector<ComPtr<ProcessorTask>>;

struct TaskList {
    std::mutex section;
    bool open = false;
    Tasks tasks;
};

TaskList& TheTaskList() {
    static auto* const list = new TaskList;
    return *list;
}

void SetOpen(bool open) {
    const std::lock_guard lock(TheTaskList().section);
    TheTaskList().open = open;
}

Tasks TakeTasks() {
    const std::lock_guard lock(TheTaskList().section);
    return std::exchange(TheTaskList().tasks, {});
}

void Run(ProcessorTask& task) {
    if (const ExceptionPtr exception = Attempt([&] { task.Process(); }))
        ErrorLog()->Write(FormatString("exception in DequeueTasks2:\r\n%s", exception->Message()), LogLevel::Error);
}

/// Does its work when it is released, which also happens to a task that is never run.
class DeferredAction : public ProcessorTask {
public:
    explicit DeferredAction(std::function<void()> action)
        : ProcessorTask("DeferredAction"), action_(std::move(action)) {}
    ~DeferredAction() override { CatchAll("DequeueTasks", action_); }

private:
    std::function<void()> action_;
};

}  // namespace

void EnqueueTask(ComPtr<ProcessorTask> task) {
    {
        const std::lock_guard lock(TheTaskList().section);
        if (!TheTaskList().open)
            return;
        TheTaskList().tasks.push_back(std::move(task));
    }
    if (const auto endpoint = Services().sipEndpoint.Get())
        endpoint->Wake();
}

void DequeueTasks() {
    for (ComPtr<ProcessorTask>& task : TakeTasks()) {
        CatchAll("DequeueTasks", [&] { Run(*task); });
        task.Reset();
    }
}

void OpenTaskList() {
    SetOpen(true);
}

void CloseTaskList() {
    SetOpen(false);
    TakeTasks();
}

void RunOutsideMediaCallback(std::function<void()> action) {
    if (HeldResourcesAccess() == LockRW::Access::Read)
        EnqueueTask(MakeCom<DeferredAction>(std::move(action)));
    else
        action();
}

}  // namespace zelmo

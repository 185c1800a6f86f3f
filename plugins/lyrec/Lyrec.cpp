// The entry points of Lyrec.DLL. Each returns non-zero for success, and may be called from any thread.
#include <map>
#include <memory>
#include <mutex>

#include "plugins/lyrec/Recognizer.h"

namespace {

using zelmo::lyrec::Recognizer;

class Handles {
public:
    int32_t Add(std::shared_ptr<Recognizer> recognizer) {
        std::lock_guard lock(mutex_);
        recognizers_[++lastHandle_] = std::move(recognizer);
        return lastHandle_;
    }

    std::shared_ptr<Recognizer> Find(int32_t handle) {
        std::lock_guard lock(mutex_);
        const auto found = recognizers_.find(handle);
        return found == recognizers_.end() ? nullptr : found->second;
    }

    void Remove(int32_t handle) {
        // Held past the lock: ending a recognizer waits for its thread, and the others' frames must not.
        const std::shared_ptr<Recognizer> recognizer = Find(handle);
        std::lock_guard lock(mutex_);
        recognizers_.erase(handle);
    }

private:
    std::mutex mutex_;
    std::map<int32_t, std::shared_ptr<Recognizer>> recognizers_;
    int32_t lastHandle_ = 0;
};

/// Never destroyed, since media threads may still be calling while the process exits.
Handles& handles = *new Handles;

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

/// `commands` is what to listen for, separated by commas: "yes,no,main menu".
uint8_t Create(int32_t* handle, const char* commands, int32_t /*reserved*/) try {
    if (!handle || !commands)
        return false;
    *handle = handles.Add(std::make_shared<Recognizer>(commands));
    return true;
} catch (const std::exception&) {
    return false;
}

void Destroy(int32_t handle) {
    handles.Remove(handle);
}

/// Takes 8 kHz A-law audio and returns at once. `result` gets a command heard in earlier audio, or an empty text.
uint8_t ProcessWavePCMA(int32_t handle, const uint8_t* alaw, int32_t size, char* result, int32_t resultSize) try {
    if (!alaw || size < 0 || !result || resultSize < 1)
        return false;
    result[0] = '\0';
    const std::shared_ptr<Recognizer> recognizer = handles.Find(handle);
    if (!recognizer || !recognizer->Put({alaw, static_cast<size_t>(size)}))
        return false;
    if (const std::optional<std::string> command = recognizer->TakeCommand())
        result[command->copy(result, resultSize - 1)] = '\0';
    return true;
} catch (const std::exception&) {
    return false;
}

}  // extern "C"
#pragma GCC visibility pop

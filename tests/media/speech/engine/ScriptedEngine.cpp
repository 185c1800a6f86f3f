// A host's own speech engine, with the results that ours never gives.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

/// Engines made with this parameter hear "yes" in every tenth frame, and their Destroy waits for EndDestroys.
constexpr const char* kHolding = "holding";
constexpr int32_t kFirstHoldingHandle = 100;

std::atomic<int32_t> nextHoldingHandle{kFirstHoldingHandle};
std::atomic<int> holdingFrames{0};
std::mutex mutex;
std::condition_variable ended;
bool destroysMayEnd = false;
int endedDestroys = 0;

}  // namespace

extern "C" {

uint8_t Create(int32_t* handle, const char* parameter, int32_t) {
    *handle = std::strcmp(parameter, kHolding) == 0 ? nextHoldingHandle++ : 77;
    return true;
}

void Destroy(int32_t handle) {
    if (handle < kFirstHoldingHandle)
        return;
    std::unique_lock lock(mutex);
    ended.wait(lock, [] { return destroysMayEnd; });
    ++endedDestroys;
}

uint8_t ProcessWavePCMA(int32_t handle, const uint8_t*, int32_t, char* result, int32_t resultSize) {
    if (handle >= kFirstHoldingHandle) {
        if (++holdingFrames % 10 == 0)
            std::memcpy(result, "yes", sizeof "yes");
        return true;
    }
    static int frames = 0;
    switch (++frames) {
        case 1:
            std::memcpy(result, "yes\r\n", sizeof "yes\r\n");
            return true;
        case 2:
            return false;
        case 4:
            std::memset(result, 'x', resultSize);
            return true;
        default:
            return true;
    }
}

// For the test that holds the engines' Destroy.
void EndDestroys() {
    const std::lock_guard lock(mutex);
    destroysMayEnd = true;
    ended.notify_all();
}

int EndedDestroys() {
    const std::lock_guard lock(mutex);
    return endedDestroys;
}

}  // extern "C"

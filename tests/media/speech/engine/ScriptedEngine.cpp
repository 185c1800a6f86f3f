// A host's own speech engine, with the results that ours never gives.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

/// Engines made with this parameter hear "yes" in every tenth frame of their own, and their Destroy waits for
/// EndDestroys. Each counts its own frames: with one count for all, two engines that take frames in turn could leave
/// every tenth to the same one.
constexpr const char* kHolding = "holding";
constexpr int32_t kFirstHoldingHandle = 100;
constexpr int32_t kMostHoldingEngines = 16;

std::atomic<int32_t> nextHoldingHandle{kFirstHoldingHandle};
std::array<std::atomic<int>, kMostHoldingEngines> holdingFrames{};
std::mutex mutex;
std::condition_variable ended;
bool destroysMayEnd = false;
int endedDestroys = 0;

}  // namespace

extern "C" {

uint8_t Create(int32_t* handle, const char* parameter, int32_t) {
    if (std::strcmp(parameter, kHolding) != 0) {
        *handle = 77;
        return true;
    }
    *handle = nextHoldingHandle++;
    return *handle < kFirstHoldingHandle + kMostHoldingEngines;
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
        if (++holdingFrames[handle - kFirstHoldingHandle] % 10 == 0)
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

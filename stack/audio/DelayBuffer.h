#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace zelmo::stack {

/// 10 ms of 8 kHz mono audio.
using PcmFrame = std::array<int16_t, 80>;
inline constexpr size_t kFrameSamples = PcmFrame{}.size();

/// Carries audio between two threads whose clocks drift apart. It returns exactly what was put in for as long as it
/// neither fills nor runs dry. When full it splices whole pitch periods out; when dry it repeats the last one, fading.
/// Any thread may call it, and nothing is allocated after construction.
class DelayBuffer {
public:
    /// A maximum below one frame time stands for the default of 400 ms.
    explicit DelayBuffer(std::chrono::milliseconds maxDelay);

    void Put(const PcmFrame& frame);
    PcmFrame Get();

private:
    static constexpr size_t kMinPeriod = 20;   // 400 Hz
    static constexpr size_t kMaxPeriod = 120;  // 67 Hz
    /// The samples over which two pieces of audio are compared and cross-faded.
    static constexpr size_t kOverlap = 40;

    void Shrink();
    void BeginConcealment();
    void Conceal(std::span<int16_t> samples);

    const size_t capacity_;
    std::mutex mutex_;
    std::vector<int16_t> waiting_;
    /// The latest samples handed out, oldest first.
    std::array<int16_t, kMaxPeriod + kOverlap> history_{};
    /// What is repeated while the buffer is dry; empty at other times.
    std::vector<float> period_;
    size_t concealedSamples_ = 0;
};

}  // namespace zelmo::stack

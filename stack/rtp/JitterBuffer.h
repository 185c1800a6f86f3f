#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "stack/rtp/Codec.h"
#include "stack/rtp/JitterBufferLeads.h"
#include "stack/rtp/SequenceTracker.h"

namespace zelmo::stack {

/// In milliseconds. The prefetch is how long the first frame after a pause waits for stragglers.
struct JitterSettings {
    int initialPrefetch;
    int minPrefetch;
    int maxPrefetch;
    int maxDelay;
};

/// Turns packets that arrive unevenly into one frame per Get, in order.
///
/// Frames are numbered by their timestamps, and a cursor moves one number on with every Get, whether or not that
/// frame has come. Moving the cursor back adds delay; moving it forward sheds delay. Audio that has arrived is only
/// given up when later audio has been played, when it exceeds the maximum delay, or when it is more than the prefetch
/// needs: after a stall, or once the prefetch has shrunk, a frame now and then goes unheard, silent ones first.
///
/// It has no clock and no lock, and allocates nothing after construction.
class JitterBuffer {
public:
    static constexpr size_t kMaxFramesPerPacket = 16;

    /// The codec tells silent frames, and must outlive the buffer.
    JitterBuffer(const Codec& codec, size_t maxFrameSize, int frameMs, int frameSamples,
                 const JitterSettings& settings);

    /// Stores the consecutive frames of one packet; the timestamp is that of the first.
    void Put(Arrival arrival, uint32_t timestamp, std::span<const ByteSpan> frames);

    /// The frame that is due, valid until the next Put; empty when it is missing.
    ByteSpan Get();

    /// Gives up all that is held.
    void Clear();

    /// How many frames that had come were given up to bring the delay back to the prefetch, since the last call.
    int TakeShedFrames() { return std::exchange(shed_, 0); }

private:
    static constexpr int64_t kNoFrame = std::numeric_limits<int64_t>::min();

    struct Slot {
        int64_t number = kNoFrame;
        size_t size = 0;
    };

    int64_t PositionOf(uint32_t timestamp) const;
    int64_t PlaceNewest(Arrival arrival, uint32_t timestamp);
    bool AdmitLate(int64_t number);
    int GrowPrefetch(int64_t lateness);
    void ShedSurplus();
    void Store(int64_t number, ByteSpan frame);
    size_t IndexOf(int64_t number) const { return static_cast<uint64_t>(number) % slots_.size(); }
    bool Holds(int64_t number) const { return number >= unplayed_ && slots_[IndexOf(number)].number == number; }
    ByteSpan FrameOf(int64_t number) const {
        return {&bytes_[IndexOf(number) * maxFrameSize_], slots_[IndexOf(number)].size};
    }

    const Codec& codec_;
    const size_t maxFrameSize_;
    const int frameSamples_;

    // In frames.
    int maxDelay_;
    const int maxPrefetch_;
    const int minPrefetch_;
    const int calmPeriod_;
    int prefetch_;
    int calmFor_ = 0;

    JitterBufferLeads leads_;
    int sinceShed_ = 0;   ///< Gets, up to the shedding period
    int shedDueFor_ = 0;  ///< Gets for which a frame could have gone, had it been silent
    int shed_ = 0;        ///< since the last TakeShedFrames

    std::vector<Slot> slots_;
    std::vector<uint8_t> bytes_;

    int64_t cursor_;    ///< The frame that the next Get hands out.
    int64_t unplayed_;  ///< Frames before this one have had their turn for good.
    int64_t end_;       ///< One past the newest frame.

    uint32_t newestTimestamp_ = 0;
    int64_t newestPosition_ = 0;  ///< The same instant in samples, on the scale of the frame numbers.
};

}  // namespace zelmo::stack

#include "stack/rtp/JitterBuffer.h"

#include <algorithm>

namespace zelmo::stack {
namespace {

constexpr int kLongestDelayMs = 10000;
/// The prefetch shrinks by a frame after this long without a late packet.
constexpr int kCalmPeriodMs = 5000;
/// Delay is only shed after this long without a change of course, judged by the leads of the packets of this long.
constexpr int kLeadWindowMs = 1000;
/// Delay beyond the prefetch goes a frame at a time, and at most one in this many, so that no jump is heard.
constexpr int kShedPeriodFrames = 20;
/// How long a frame that is due to go waits for a silent one to go instead.
constexpr int kSilencePatienceFrames = 10;
/// High enough that no timestamp leads to a negative number.
constexpr int64_t kFirstNumber = int64_t{1} << 32;

int ToFrames(int ms, int frameMs) {
    return (std::clamp(ms, 0, kLongestDelayMs) + frameMs / 2) / frameMs;
}

}  // namespace

JitterBuffer::JitterBuffer(const Codec& codec, size_t maxFrameSize, int frameMs, int frameSamples,
                           const JitterSettings& settings)
    : codec_(codec),
      maxFrameSize_(maxFrameSize),
      frameSamples_(frameSamples),
      maxDelay_(ToFrames(settings.maxDelay, frameMs)),
      maxPrefetch_(std::min(ToFrames(settings.maxPrefetch, frameMs), maxDelay_)),
      minPrefetch_(std::min(ToFrames(settings.minPrefetch, frameMs), maxPrefetch_)),
      calmPeriod_(kCalmPeriodMs / frameMs),
      prefetch_(std::clamp(ToFrames(settings.initialPrefetch, frameMs), minPrefetch_, maxDelay_)),
      leads_(kLeadWindowMs / frameMs),
      slots_(maxDelay_ + kMaxFramesPerPacket),
      bytes_(slots_.size() * maxFrameSize),
      cursor_(kFirstNumber),
      unplayed_(kFirstNumber),
      end_(kFirstNumber) {}

void JitterBuffer::Put(Arrival arrival, uint32_t timestamp, std::span<const ByteSpan> frames) {
    if (frames.empty() || arrival == Arrival::Stray)
        return;
    const auto count = static_cast<int>(std::min(frames.size(), kMaxFramesPerPacket));
    // A peer whose packets are longer than the maximum delay would otherwise lose a part of each.
    maxDelay_ = std::max(maxDelay_, count + minPrefetch_);

    const int64_t cursor = cursor_;
    int64_t first = 0;
    if (arrival == Arrival::Late) {
        first = PositionOf(timestamp) / frameSamples_;
        if (!AdmitLate(first))
            return;
    } else {
        first = PlaceNewest(arrival, timestamp);
        end_ = first + count;
    }

    unplayed_ = std::max(unplayed_, end_ - maxDelay_);
    cursor_ = std::max(cursor_, end_ - maxDelay_);
    // The leads noted so far were taken against another cursor.
    if (cursor_ != cursor)
        leads_.Restart();
    leads_.Note(first - cursor_);
    for (int i = 0; i < count; ++i)
        Store(first + i, frames[i]);
}

ByteSpan JitterBuffer::Get() {
    if (++calmFor_ >= calmPeriod_) {
        calmFor_ = 0;
        prefetch_ = std::max(prefetch_ - 1, minPrefetch_);
    }
    ShedSurplus();

    const int64_t number = cursor_++;
    leads_.Age();
    if (!Holds(number))
        return {};
    unplayed_ = number + 1;
    return FrameOf(number);
}

void JitterBuffer::Clear() {
    cursor_ = unplayed_ = std::max(cursor_, end_);
    leads_.Restart();
}

int64_t JitterBuffer::PositionOf(uint32_t timestamp) const {
    return newestPosition_ + static_cast<int32_t>(timestamp - newestTimestamp_);
}

// Numbers a packet that is newer than all before it, and sets the cursor so that it will be played.
int64_t JitterBuffer::PlaceNewest(Arrival arrival, uint32_t timestamp) {
    int64_t position = PositionOf(timestamp);
    int64_t number = position / frameSamples_;
    const bool dry = unplayed_ >= end_ || cursor_ >= end_;
    const bool timestampJumped = number < std::max(end_, unplayed_) || number > std::max(end_, cursor_) + maxDelay_;

    if (arrival == Arrival::First || timestampJumped) {
        number = dry ? std::max(end_, cursor_) + prefetch_ : end_;
        position = number * frameSamples_;
        if (dry)
            cursor_ = number - prefetch_;
    } else if (cursor_ - number > maxDelay_) {
        // Too late to be jitter: the sender has paused, and its clock with it.
        cursor_ = number - prefetch_;
    } else if (number < cursor_) {
        GrowPrefetch(cursor_ - number);
        cursor_ = number;
    } else if (dry && arrival == Arrival::InOrder && number > end_) {
        // The sender was silent, so delay can be shed without losing anything.
        cursor_ = std::max(cursor_, number - prefetch_);
    }

    newestTimestamp_ = timestamp;
    newestPosition_ = position;
    return number;
}

// Whether an overtaken packet is worth storing. One that has missed its turn adds delay for the sake of the next.
bool JitterBuffer::AdmitLate(int64_t number) {
    const bool duplicate = slots_[IndexOf(number)].number == number;
    if (duplicate || number >= end_ || number < end_ - 2 * maxDelay_)
        return false;
    if (number < cursor_) {
        const int growth = GrowPrefetch(cursor_ - number);
        cursor_ = number >= unplayed_ ? number : cursor_ - growth;
    }
    return true;
}

int JitterBuffer::GrowPrefetch(int64_t lateness) {
    const auto growth = static_cast<int>(std::clamp<int64_t>(maxPrefetch_ - prefetch_, 0, lateness));
    prefetch_ += growth;
    calmFor_ = 0;
    return growth;
}

// Gives up the frame at the cursor when every recent packet has come more than the prefetch before its turn, so that
// each would still have come in time with one frame of delay less.
void JitterBuffer::ShedSurplus() {
    sinceShed_ = std::min(sinceShed_ + 1, kShedPeriodFrames);
    const std::optional<int64_t> leastLead = leads_.Least();
    if (sinceShed_ < kShedPeriodFrames || !leastLead || *leastLead <= prefetch_) {
        shedDueFor_ = 0;
        return;
    }
    ++shedDueFor_;
    if (!Holds(cursor_) || (shedDueFor_ <= kSilencePatienceFrames && !codec_.IsSilence(FrameOf(cursor_))))
        return;
    unplayed_ = ++cursor_;
    ++shed_;
    sinceShed_ = shedDueFor_ = 0;
    leads_.Lessen();
}

void JitterBuffer::Store(int64_t number, ByteSpan frame) {
    if (number < unplayed_ || number >= end_ || frame.size() > maxFrameSize_)
        return;
    const size_t index = IndexOf(number);
    slots_[index] = {number, frame.size()};
    std::copy(frame.begin(), frame.end(), &bytes_[index * maxFrameSize_]);
}

}  // namespace zelmo::stack

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "stack/rtp/JitterBuffer.h"

namespace zelmo::test {
namespace {

using namespace stack;
using testing::ElementsAre;

constexpr JitterSettings kDefaults{10, 10, 20, 80};
constexpr int kNone = -1;

int NumberOf(ByteSpan frame) {
    int number = kNone;
    if (!frame.empty())
        std::memcpy(&number, frame.data(), sizeof number);
    return number;
}

/// Frames are their numbers, and every so many of them is silent.
class NumberedFrames : public Codec {
public:
    explicit NumberedFrames(int silentEvery) : silentEvery_(silentEvery) {}

    bool IsSilent(int number) const { return silentEvery_ != 0 && number % silentEvery_ == 0; }

    size_t Parse(ByteSpan, std::span<ByteSpan>) const override { return 0; }
    bool IsSilence(ByteSpan frame) const override { return IsSilent(NumberOf(frame)); }

private:
    int silentEvery_;
};

/// Carries numbered 10 ms frames from a sender to a listener.
class Line {
public:
    explicit Line(const JitterSettings& settings = kDefaults, int silentEvery = 0)
        : codec_(silentEvery), buffer_(codec_, sizeof(int), 10, 80, settings) {}

    void Put(uint16_t sequence, uint32_t timestamp, int firstFrame, int count = 2) {
        int numbers[JitterBuffer::kMaxFramesPerPacket];
        std::vector<ByteSpan> frames;
        for (int i = 0; i < count; ++i) {
            numbers[i] = firstFrame + i;
            frames.emplace_back(reinterpret_cast<const uint8_t*>(&numbers[i]), sizeof(int));
        }
        buffer_.Put(tracker_.Track({.sequence = sequence, .timestamp = timestamp}), timestamp, frames);
    }

    int Get() {
        const int number = NumberOf(buffer_.Get());
        const int shed = buffer_.TakeShedFrames();
        shed_ += shed;
        // The buffer sheds the frame at its cursor, so the one that it hands out instead follows it.
        audibleShed_ += shed != 0 && number != kNone && !codec_.IsSilent(number - 1);
        return number;
    }

    std::vector<int> Get(size_t count) {
        std::vector<int> numbers(count);
        std::generate(numbers.begin(), numbers.end(), [&] { return Get(); });
        return numbers;
    }

    int Shed() const { return shed_; }
    int AudibleShed() const { return audibleShed_; }

private:
    NumberedFrames codec_;
    SequenceTracker tracker_;
    JitterBuffer buffer_;
    int shed_ = 0;
    int audibleShed_ = 0;
};

struct Network {
    const char* name;
    JitterSettings settings = kDefaults;
    double spreadMs = 0;
    double senderSpeed = 1;
    double loss = 0;
    double duplicates = 0;
    int framesPerPacket = 2;
    /// At ten seconds the network holds all packets for this long, then lets them through together.
    double stallMs = 0;
    /// Every so many frames, one is silent.
    int silentEvery = 0;
    double leastDelivered = 0.99;
    double longestWaitMs = 80;
    int mostShed = 0;
};

/// What a listener heard of a stream.
struct Outcome {
    /// Of the frames that arrived after the first two seconds.
    double deliveredShare = 0;
    double longestWaitMs = 0;
    /// From sending to hearing: just before the stall, or where it would be; six seconds after it; in the last second.
    double delayBeforeStallMs = 0;
    double delaySoonAfterMs = 0;
    double delayAtEndMs = 0;
    int shed = 0;
    int audibleShed = 0;
};

/// A minute of packets, whose sequence numbers and timestamps both wrap. The first two seconds are for settling.
Outcome Simulate(const Network& network, unsigned seed) {
    constexpr int kFrames = 6000, kSettled = 200, kStalledAt = 1000, kLastSecond = kFrames - 100;
    constexpr double kSoonAfterMs = 6000;
    std::mt19937 generator(seed);
    const auto random = [&] { return std::uniform_real_distribution()(generator); };

    std::multimap<double, int> arrivals;
    std::map<int, double> sent;
    // Whole milliseconds, so that delays compare exactly.
    const double phase = std::floor(10 * random());
    const double stallStart = phase + kStalledAt * 10, stallEnd = stallStart + network.stallMs;
    for (int frame = 0; frame < kFrames; frame += network.framesPerPacket) {
        sent[frame] = phase + frame * 10 / network.senderSpeed;
        const int copies = random() < network.loss ? 0 : random() < network.duplicates ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            const double time = sent[frame] + random() * network.spreadMs;
            arrivals.emplace(time >= stallStart && time < stallEnd ? stallEnd : time, frame);
        }
    }

    Line line(network.settings, network.silentEvery);
    std::map<int, double> arrived;
    int previous = kNone, delivered = 0, lastFrames = 0;
    Outcome outcome;
    const double end = arrivals.rbegin()->first + 300;
    for (int now = 0; now < end; now += 10) {
        for (; !arrivals.empty() && arrivals.begin()->first <= now; arrivals.erase(arrivals.begin())) {
            const auto [time, frame] = *arrivals.begin();
            line.Put(65000 + frame / network.framesPerPacket, 0xFFFF0000 + frame * 80, frame, network.framesPerPacket);
            for (int i = 0; i < network.framesPerPacket; ++i)
                arrived.emplace(frame + i, time);
        }
        const int frame = line.Get();
        if (frame == kNone)
            continue;
        EXPECT_GT(frame, std::exchange(previous, frame));
        delivered += frame >= kSettled;
        outcome.longestWaitMs = std::max(outcome.longestWaitMs, now - arrived[frame]);
        const int packet = frame - frame % network.framesPerPacket;
        const double delay = now - sent[packet] - (frame - packet) * 10 / network.senderSpeed;
        if (now < stallStart)
            outcome.delayBeforeStallMs = delay;
        if (now < stallEnd + kSoonAfterMs)
            outcome.delaySoonAfterMs = delay;
        if (frame >= kLastSecond) {
            outcome.delayAtEndMs += delay;
            ++lastFrames;
        }
    }
    outcome.deliveredShare =
        static_cast<double>(delivered) / std::distance(arrived.lower_bound(kSettled), arrived.end());
    outcome.delayAtEndMs /= std::max(lastFrames, 1);
    outcome.shed = line.Shed();
    outcome.audibleShed = line.AudibleShed();
    return outcome;
}

TEST(JitterBuffer, SettlesAndDeliversInOrderWithinItsMaximumDelay) {
    const Network networks[] = {
        {.name = "steady", .leastDelivered = 1, .longestWaitMs = 30},
        {.name = "jitter", .spreadMs = 15, .leastDelivered = 1, .longestWaitMs = 45},
        {.name = "overtaking", .settings = {10, 10, 60, 80}, .spreadMs = 40, .leastDelivered = 0.998},
        {.name = "fast sender",
         .spreadMs = 5,
         .senderSpeed = 1.01,
         .leastDelivered = 0.989,
         .longestWaitMs = 50,
         .mostShed = 60},
        {.name = "slow sender", .spreadMs = 5, .senderSpeed = 0.99, .leastDelivered = 1, .longestWaitMs = 35},
        {.name = "loss adds no delay", .loss = 0.2, .leastDelivered = 1, .longestWaitMs = 30},
        {.name = "duplicates", .spreadMs = 15, .duplicates = 0.3, .leastDelivered = 1, .longestWaitMs = 45},
        {.name = "packets longer than the maximum", .framesPerPacket = 12, .leastDelivered = 1, .longestWaitMs = 130},
    };
    for (const Network& network : networks) {
        for (unsigned seed = 0; seed < 10; ++seed) {
            SCOPED_TRACE(testing::Message() << network.name << ", seed " << seed);
            const Outcome outcome = Simulate(network, seed);
            EXPECT_GE(outcome.deliveredShare, network.leastDelivered);
            EXPECT_LE(outcome.longestWaitMs, network.longestWaitMs);
            EXPECT_LE(outcome.shed, network.mostShed);
        }
    }
}

// The burst that follows a stall leaves the buffer full, and a late packet adds delay for good: what is more than the
// network needs goes again within seconds, a frame at a time, and silent frames first.
TEST(JitterBuffer, GivesBackTheDelayThatAStallLeftBehind) {
    constexpr JitterSettings kLargerMaximum{10, 10, 20, 200};
    const Network networks[] = {
        {.name = "a stall", .stallMs = 300},
        {.name = "a stall, in speech with pauses", .stallMs = 300, .silentEvery = 4},
        {.name = "a stall, with a larger maximum", .settings = kLargerMaximum, .stallMs = 300},
        {.name = "a stall, with jitter", .settings = kLargerMaximum, .spreadMs = 40, .stallMs = 300},
        {.name = "jitter alone", .settings = kLargerMaximum, .spreadMs = 40},
    };
    for (const Network& network : networks) {
        for (unsigned seed = 0; seed < 10; ++seed) {
            SCOPED_TRACE(testing::Message() << network.name << ", seed " << seed);
            const Outcome outcome = Simulate(network, seed);
            EXPECT_NEAR(outcome.delaySoonAfterMs, outcome.delayBeforeStallMs, 10);
            EXPECT_NEAR(outcome.delayAtEndMs, outcome.delayBeforeStallMs, 10);
            EXPECT_LE(outcome.shed, network.settings.maxDelay / 10) << "no more than the stall left";
            EXPECT_EQ(outcome.audibleShed, network.silentEvery == 0 ? outcome.shed : 0);
            EXPECT_GE(outcome.deliveredShare, 0.99);
        }
    }
}

TEST(JitterBuffer, ReordersInTimeAndDropsWhatHasMissedItsTurn) {
    Line line;
    line.Put(0, 0, 0);
    line.Put(2, 320, 4);
    line.Put(1, 160, 2);
    EXPECT_THAT(line.Get(5), ElementsAre(kNone, 0, 1, 2, 3));
    line.Put(4, 640, 8);
    EXPECT_THAT(line.Get(5), ElementsAre(4, 5, kNone, kNone, 8));
    line.Put(3, 480, 6);
    EXPECT_THAT(line.Get(3), ElementsAre(kNone, 9, kNone)) << "the late packet adds delay, up to the maximum prefetch";
}

TEST(JitterBuffer, ShedsTheOldestOfABurstAndRecoversItsDelayInTheNextSilence) {
    Line line;
    for (int packet = 0; packet < 10; ++packet)
        line.Put(packet, packet * 160, packet * 2);
    EXPECT_THAT(line.Get(10), ElementsAre(12, 13, 14, 15, 16, 17, 18, 19, kNone, kNone));
    line.Put(10, 28 * 80, 28);
    EXPECT_THAT(line.Get(3), ElementsAre(kNone, 28, 29));
}

TEST(JitterBuffer, FollowsTimestampsThatJumpOrStandStill) {
    for (const uint32_t jumped : {0U, 80000U, 80160U + 1000000, 0x80013880U}) {
        Line line;
        line.Put(0, 80000, 0);
        line.Put(1, jumped, 2);
        line.Put(2, jumped + 160, 4);
        EXPECT_THAT(line.Get(7), ElementsAre(kNone, 0, 1, 2, 3, 4, 5)) << jumped;

        line.Get(500);
        line.Put(3, jumped + 320, 6);
        EXPECT_THAT(line.Get(3), ElementsAre(kNone, 6, 7)) << "after a pause";
    }
}

TEST(JitterBuffer, SurvivesAbsurdSettingsAndPackets) {
    std::mt19937 random(1);
    for (const JitterSettings settings :
         {JitterSettings{0, 0, 0, 0}, {-5, 900, 10, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, kDefaults}) {
        Line line(settings);
        for (int i = 0; i < 20000; ++i) {
            line.Put(i + random() % 20, random() % 2 ? random() : i * 160 + random() % 2000, 0, 1 + random() % 16);
            line.Get(random() % 4);
        }
        line.Get(2100);
        std::vector<int> heard;
        for (int packet = 0; packet < 1100; ++packet) {
            line.Put(20020 + packet, packet * 160, packet * 2);
            heard = line.Get(2);
        }
        EXPECT_NE(heard[0], kNone);
        EXPECT_EQ(heard[1], heard[0] + 1);
    }
}

}  // namespace
}  // namespace zelmo::test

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

/// Carries numbered 10 ms frames from a sender to a listener.
class Line {
public:
    explicit Line(const JitterSettings& settings = kDefaults) : buffer_(sizeof(int), 10, 80, settings) {}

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
        int number = kNone;
        if (const ByteSpan frame = buffer_.Get(); !frame.empty())
            std::memcpy(&number, frame.data(), sizeof number);
        return number;
    }

    std::vector<int> Get(size_t count) {
        std::vector<int> numbers(count);
        std::generate(numbers.begin(), numbers.end(), [&] { return Get(); });
        return numbers;
    }

private:
    SequenceTracker tracker_;
    JitterBuffer buffer_;
};

struct Network {
    const char* name;
    JitterSettings settings = kDefaults;
    double spreadMs = 0;
    double senderSpeed = 1;
    double loss = 0;
    double duplicates = 0;
    int framesPerPacket = 2;
    double leastDelivered = 0.99;
    double longestWaitMs = 80;
};

/// A minute of packets, whose sequence numbers and timestamps both wrap. The first two seconds are for settling.
void Simulate(const Network& network, unsigned seed) {
    constexpr int kFrames = 6000, kSettled = 200;
    std::mt19937 generator(seed);
    const auto random = [&] { return std::uniform_real_distribution()(generator); };

    std::multimap<double, int> arrivals;
    const double phase = 10 * random();
    for (int frame = 0; frame < kFrames; frame += network.framesPerPacket) {
        const int copies = random() < network.loss ? 0 : random() < network.duplicates ? 2 : 1;
        for (int i = 0; i < copies; ++i)
            arrivals.emplace(phase + frame * 10 / network.senderSpeed + random() * network.spreadMs, frame);
    }

    Line line(network.settings);
    std::map<int, double> arrived;
    int previous = kNone, delivered = 0;
    double longestWait = 0;
    const double end = arrivals.rbegin()->first + 300;
    for (int now = 0; now < end; now += 10) {
        for (; !arrivals.empty() && arrivals.begin()->first <= now; arrivals.erase(arrivals.begin())) {
            const auto [time, frame] = *arrivals.begin();
            line.Put(65000 + frame / network.framesPerPacket, 0xFFFF0000 + frame * 80, frame, network.framesPerPacket);
            for (int i = 0; i < network.framesPerPacket; ++i)
                arrived.emplace(frame + i, time);
        }
        if (const int frame = line.Get(); frame != kNone) {
            ASSERT_GT(frame, std::exchange(previous, frame));
            delivered += frame >= kSettled;
            longestWait = std::max(longestWait, now - arrived[frame]);
        }
    }
    EXPECT_GE(delivered, network.leastDelivered * std::distance(arrived.lower_bound(kSettled), arrived.end()));
    EXPECT_LE(longestWait, network.longestWaitMs);
}

TEST(JitterBuffer, SettlesAndDeliversInOrderWithinItsMaximumDelay) {
    const Network networks[] = {
        {.name = "steady", .leastDelivered = 1, .longestWaitMs = 30},
        {.name = "jitter", .spreadMs = 15, .leastDelivered = 1, .longestWaitMs = 45},
        {.name = "overtaking", .settings = {10, 10, 60, 80}, .spreadMs = 40, .leastDelivered = 0.998},
        {.name = "fast sender", .spreadMs = 5, .senderSpeed = 1.01, .leastDelivered = 0.989},
        {.name = "slow sender", .spreadMs = 5, .senderSpeed = 0.99, .leastDelivered = 1, .longestWaitMs = 35},
        {.name = "loss adds no delay", .loss = 0.2, .leastDelivered = 1, .longestWaitMs = 30},
        {.name = "duplicates", .spreadMs = 15, .duplicates = 0.3, .leastDelivered = 1, .longestWaitMs = 45},
        {.name = "packets longer than the maximum", .framesPerPacket = 12, .leastDelivered = 1, .longestWaitMs = 130},
    };
    for (const Network& network : networks) {
        for (unsigned seed = 0; seed < 10; ++seed) {
            SCOPED_TRACE(testing::Message() << network.name << ", seed " << seed);
            Simulate(network, seed);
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

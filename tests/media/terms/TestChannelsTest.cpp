#include <gmock/gmock.h>

#include "tests/host/Terms.h"

namespace zelmo::test {
namespace {

class TestChannelsTest : public testing::Test {
protected:
    TestChannelsTest() {
        host.StartByHand();
        Require(host->CreateDelayChannel(Bstr("delay"), channel.Put()), "CreateDelayChannel");
    }

    TestHost host;
    ComPtr<IDelayChannel> channel;
};

TEST_F(TestChannelsTest, ADelayChannelStartsSilentDelaysUpToTenSecondsAndSaturates) {
    const Pcm tone = Tone(310, 1100 * kSamplesPerTick, 30000);
    for (const auto& [asked, delayMs] : {std::pair{0L, 0L}, {13L, 13L}, {LONG_MAX, 10'000L}}) {
        Finish(channel);
        Require(host->CreateDelayChannel(Bstr("delay"), channel.Put()), "CreateDelayChannel");
        const auto probe = ProbeTerm::Make("probe", PayloadType::Pcma, Encode(PayloadType::Pcma, tone));
        Connect(probe, channel);
        Connect(channel, probe);
        long stored = -1;
        channel->put_delay(asked);
        channel->put_gain(2);
        channel->get_delay(&stored);
        EXPECT_EQ(stored, delayMs);
        host.Tick(1100);

        Pcm expected(kSamplesPerTick + delayMs * 8);
        for (const int16_t sample : Decode(PayloadType::Pcma, Encode(PayloadType::Pcma, tone)))
            expected.push_back(static_cast<int16_t>(std::clamp(2 * sample, -32768, 32767)));
        expected.resize(tone.size());
        EXPECT_TRUE(probe->Sent() == Encode(PayloadType::Pcma, expected)) << delayMs;
    }
}

TEST_F(TestChannelsTest, ADelayChannelWhoseSourcePausesPlaysSilenceAndNotItsLastFrameAgain) {
    const Bytes tone = Encode(PayloadType::Pcma, Tone(310, 10 * kSamplesPerTick, 30000));
    for (const long delayMs : {0L, 20L}) {
        Finish(channel);
        Require(host->CreateDelayChannel(Bstr("delay"), channel.Put()), "CreateDelayChannel");
        channel->put_delay(delayMs);
        const auto source = ProbeTerm::Make("source", PayloadType::Pcma, tone);
        const auto listener = ProbeTerm::Make("listener", PayloadType::Pcma);
        Connect(source, channel);
        Connect(channel, listener);
        host.Tick(30);

        Bytes expected(kSamplesPerTick + delayMs * 8, kALaw.Silence());
        expected.insert(expected.end(), tone.begin(), tone.end());
        expected.resize(30 * kSamplesPerTick, kALaw.Silence());
        EXPECT_TRUE(listener->Sent() == expected) << delayMs;
    }
}

TEST_F(TestChannelsTest, ADelayChannelPlaysAllThreeFramesOfASourceWith30MsFrames) {
    const Bytes frames = Encode(PayloadType::G723, SpeechLasting(0.6));
    const auto source = ProbeTerm::Make("source", PayloadType::G723, frames);
    const auto listener = ProbeTerm::Make("listener", PayloadType::Pcma);
    Connect(source, channel);
    Connect(channel, listener);
    host.Tick(63);

    // The channel hears the first 30 ms in the third tick.
    Pcm expected = Decode(PayloadType::G723, frames);
    expected.insert(expected.begin(), 3 * kSamplesPerTick, 0);
    EXPECT_TRUE(listener->Sent() == Encode(PayloadType::Pcma, expected));
}

TEST_F(TestChannelsTest, ChannelsReleasedWhileActiveAreReportedAndFreedWhole) {
    ComPtr<IEchoChannelTester> tester;
    Require(host->CreateEchoChannelTester(Bstr("tester"), 10, 1, tester.Put()), "CreateEchoChannelTester");
    Connect(tester, channel);
    tester.Reset();
    host.Tick();
    channel.Reset();
    host.Stop();

    EXPECT_EQ(host.log->Count("exception in EchoChannelTester::dtor2 Assertion failed: state != active"), 1U);
    EXPECT_EQ(host.log->Count("is being destroyed in active state"), 2U);
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1U);
}

TEST_F(TestChannelsTest, TheEchoTesterFindsTheDelayOfAPath) {
    ComPtr<IEchoChannelTester> tester;
    EXPECT_EQ(host->CreateEchoChannelTester(Bstr("tester"), 0, 1, tester.Put()), E_FAIL);
    EXPECT_EQ(host->CreateEchoChannelTester(Bstr("tester"), 100, 0, tester.Put()), E_FAIL);
    EXPECT_EQ(channel->get_gain(nullptr), E_FAIL);
    EXPECT_THAT(host.log->Errors(),
                testing::ElementsAre(testing::HasSubstr("bufferLength > 0"), testing::HasSubstr("smoothing > 0"),
                                     testing::HasSubstr("'gain' cannot be NULL in DelayChannel::get_gain")));
    // Long enough that the media thread copies the rings for a run in more than one piece.
    ASSERT_EQ(host->CreateEchoChannelTester(Bstr("tester"), 595, 4, tester.Put()), S_OK);
    channel->put_delay(25);
    Connect(tester, channel);
    host.Tick(3);  // so that the two rings stand at different places
    Connect(channel, tester);
    // A correlation that falls due while the last still runs is left out.
    for (int tick = 0; tick < 1200; ++tick) {
        host.Tick();
        host.WaitForWorkers();
    }

    long address = 0;
    long length = 0;
    tester->GetCorrelation(&address);
    tester->GetLength(&length);
    ASSERT_EQ(length, 4800);
    const std::span curve(reinterpret_cast<const float*>(address), length);
    // The longest lags average too few products to be told from noise.
    const auto peak = std::max_element(curve.begin() + length / 2, curve.end());
    EXPECT_EQ(curve.end() - 1 - peak, (25 + kTickMs) * 8);
    EXPECT_NEAR(*peak, 0.98, 0.02);
    tester->Reset();
    EXPECT_THAT(std::vector(curve.begin(), curve.end()), testing::Each(0));
}

TEST_F(TestChannelsTest, AnEchoTesterOfThirtySecondsLeavesTheTicksOfAnotherCallShort) {
    ComPtr<IEchoChannelTester> tester;
    Require(host->CreateEchoChannelTester(Bstr("tester"), 30'000, 4, tester.Put()), "CreateEchoChannelTester");
    Connect(tester, channel);
    Connect(channel, tester);
    const Bytes speech = Encode(PayloadType::Pcma, SpeechLasting(2));
    const auto caller = ProbeTerm::Make("caller", PayloadType::Pcma, speech);
    const auto callee = ProbeTerm::Make("callee", PayloadType::Pcma);
    Connect(caller, callee);

    // Time that other threads take from this one does not count.
    const auto cpuMs = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
    };
    double longestMs = 0;
    for (size_t tick = 0; tick < speech.size() / kSamplesPerTick; ++tick) {
        const double start = cpuMs();
        host.Tick();
        longestMs = std::max(longestMs, cpuMs() - start);
    }
    EXPECT_LT(longestMs, 2);
    EXPECT_TRUE(callee->Sent() == speech);
    Finish(tester);
}

TEST(MediaFrame, AShortG711FrameIsPaddedWithTheSilenceOfItsLaw) {
    const uint8_t byte = 1;
    EXPECT_EQ(PadG711Frame({{&byte, 1}, PayloadType::Pcma})[79], 0xD5);
    EXPECT_EQ(PadG711Frame({{&byte, 1}, PayloadType::Pcmu})[1], 0xFF);
    EXPECT_EQ(PadG711Frame({{&byte, 1}, PayloadType::Pcmu})[0], 1);
}

}  // namespace
}  // namespace zelmo::test

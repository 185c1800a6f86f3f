#include <gmock/gmock.h>

#include "tests/host/Terms.h"
#include "tests/support/Allocations.h"
#include "tests/support/Faults.h"

namespace zelmo::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using namespace PayloadType;

constexpr int kPayloadTypes[] = {Pcmu, G723, Pcma, G729};

/// Voiced speech without pauses, so that G.723.1 sends every frame in full.
Pcm Voice(size_t ticks, size_t startSample = 4000) {
    static const Pcm speech = Speech();
    const Pcm tone = Tone(200, ticks * kSamplesPerTick, 1000);
    Pcm voice(tone.size());
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = static_cast<int16_t>(speech[startSample + i] / 2 + tone[i]);
    return voice;
}

class TickTest : public testing::Test {
protected:
    TickTest() { host.StartByHand(); }

    /// Whether all but the ends of the reference turn up in what was heard, in one piece and as exactly as A-law can.
    static double Fidelity(const Pcm& reference, const Bytes& heardALaw) {
        const Pcm heard = Decode(Pcma, heardALaw);
        const PcmView middle = PcmView(reference).subspan(720, reference.size() - 1440);
        return SignalToNoise(middle, heard, BestLag(middle, heard, 1440));
    }

    TestHost host;
};

TEST_F(TickTest, EveryPayloadTypeReachesEveryOtherInAnyPhase) {
    for (const int from : kPayloadTypes) {
        for (const int to : kPayloadTypes) {
            for (int phase = 0; phase < 3; ++phase) {
                SCOPED_TRACE(testing::Message() << from << " to " << to << " in phase " << phase);
                const Bytes frames = Encode(from, Voice(90));
                const auto destination = ProbeTerm::Make("destination", to);
                host.Tick(phase);
                const auto source = ProbeTerm::Make("source", from, frames);
                Connect(source, destination);
                host.Tick(96);
                if (from == to) {
                    EXPECT_EQ(destination->Sent(), frames);
                    continue;
                }
                // A 30 ms frame begins with the silence of the ticks before the source's first.
                Pcm heard = Decode(from, frames);
                heard.insert(heard.begin(), to == G723 ? (phase + 2) % 3 * kSamplesPerTick : 0, 0);
                EXPECT_EQ(destination->Sent(), Encode(to, heard));
            }
        }
    }
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(TickTest, MixesTheSourcesThatDeliverAndClips) {
    const auto level = [](int16_t sample, size_t ticks) { return Encode(Pcma, Pcm(ticks * kSamplesPerTick, sample)); };
    const auto a = ProbeTerm::Make("a", Pcma, level(-30000, 1));
    const auto b = ProbeTerm::Make("b", Pcma, level(-30000, 2));
    const auto inactive = ProbeTerm::Make("inactive", Pcma, {}, false);
    const auto mixer = ProbeTerm::Make("mixer", Pcma);
    mixer->ActivateOrChangeMediaFlow(true, Pcma);
    for (const auto& source : {a, b, inactive})
        Connect(source, mixer);
    host.Tick(3);
    const Bytes sent = mixer->Sent();
    ASSERT_EQ(sent.size(), 240U);
    EXPECT_THAT((std::vector{sent[0], sent[80], sent[160]}), ElementsAre(0x2A, kALaw.Encode(-30000), kALaw.Silence()));
}

TEST_F(TickTest, ListenersHearBothDirectionsOfATermForEveryPairInEveryPhase) {
    for (const int feederType : kPayloadTypes) {
        for (const int termType : kPayloadTypes) {
            const Bytes fed = Encode(feederType, Voice(60));
            const Bytes received = Encode(termType, Voice(60, 20'000));
            for (int phases = 0; phases < 9; ++phases) {
                SCOPED_TRACE(testing::Message() << feederType << " to " << termType << " in phases " << phases);
                const auto txOnly = ProbeTerm::Make("tx only", Pcma);
                const auto withSilentRx = ProbeTerm::Make("tx and silence", Pcma);
                const auto both = ProbeTerm::Make("both", Pcma);
                const auto sameType = ProbeTerm::Make("same type", termType);
                const auto slow = ProbeTerm::Make("slow", G723);
                host.Tick(phases / 3);
                const auto term = ProbeTerm::Make("term", termType, received);
                const auto opening = ProbeTerm::Make("not active yet", Pcma, {}, false);
                for (const auto& listener : {txOnly, withSilentRx, both, sameType, slow})
                    Connect(term, listener, Connection::Tx);
                Connect(term, both);
                Connect(opening, withSilentRx);
                host.Tick(phases % 3);
                const auto feeder = ProbeTerm::Make("feeder", feederType, fed);
                Connect(feeder, term);
                host.Tick(66);

                // Without transcoding in between, what the term sent is known sample by sample.
                const Pcm sent = Decode(termType, term->Sent());
                ASSERT_GE(sent.size(), 58U * kSamplesPerTick);
                EXPECT_EQ(sameType->Sent(), term->Sent());
                EXPECT_EQ(withSilentRx->Sent(), txOnly->Sent());
                EXPECT_EQ(txOnly->Sent().size(), sent.size());
                EXPECT_NEAR(Decode(G723, slow->Sent()).size(), sent.size(), 480);
                const bool codedTwice = feederType != termType && (termType == G723 || termType == G729);
                const Pcm heardOfFeeder = Decode(codedTwice ? feederType : termType, codedTwice ? fed : term->Sent());
                EXPECT_GT(Fidelity(heardOfFeeder, txOnly->Sent()), 28);

                // Taking the transmitted half out of the mix must leave the received half.
                Pcm mix = Decode(Pcma, both->Sent());
                const PcmView txHalf = PcmView(heardOfFeeder).subspan(720, heardOfFeeder.size() - 1440);
                const size_t lag = BestLag(txHalf, mix, 1440);
                for (size_t i = 0; i < txHalf.size(); ++i)
                    mix[lag + i] = static_cast<int16_t>(mix[lag + i] - txHalf[i]);
                const PcmView rxHalf = PcmView(mix).subspan(lag, txHalf.size());
                const Pcm expected = Decode(termType, received);
                EXPECT_GT(SignalToNoise(rxHalf, expected, BestLag(rxHalf, expected, 1440)), 24);
            }
        }
    }
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

// Each listener here comes before its source in the list of terms, which the tick walks in its order.
TEST_F(TickTest, ARecorderOnATxListenerBehindAFedSourceHearsEveryFrame) {
    const TemporaryFolder folder;
    auto recorder = MakeRecorder(host, folder / "sent.wav");
    const auto listener = ProbeTerm::Make("listener", Pcma);
    const auto source = ProbeTerm::Make("source", Pcma);
    const Bytes fed = Encode(Pcma, Voice(20));
    const auto feeder = ProbeTerm::Make("feeder", Pcma, fed);
    Connect(listener, recorder, Connection::Tx);
    Connect(source, listener, Connection::Tx);
    Connect(feeder, source);
    host.Tick(25);
    Finish(recorder);
    EXPECT_EQ(source->Sent(), fed);
    EXPECT_EQ(listener->Sent(), fed);
    EXPECT_TRUE(ReadRecording(host, folder / "sent.wav") == fed);
}

TEST_F(TickTest, AChangeOfPayloadTypeOrANewConnectionBetweenTwoFramesBreaksNothing) {
    const auto source = ProbeTerm::Make("source", Pcmu, Encode(Pcmu, Voice(10)));
    const auto listener = ProbeTerm::Make("listener", Pcma);
    Connect(source, listener);
    host.Tick(1);
    source->Receive(G723, Encode(G723, Voice(30)));
    source->ActivateOrChangeMediaFlow(false, G723);
    host.Tick(35);
    Bytes expected = Encode(Pcma, Decode(Pcmu, Encode(Pcmu, Voice(1))));
    for (const uint8_t code : Encode(Pcma, Decode(G723, Encode(G723, Voice(30)))))
        expected.push_back(code);
    EXPECT_EQ(listener->Sent(), expected);

    const auto unheard = ProbeTerm::Make("unheard", G723, Encode(G723, Voice(9)));
    const auto late = ProbeTerm::Make("late", Pcma);
    host.Tick(1);
    Connect(unheard, late);
    host.Tick(9);
    EXPECT_EQ(late->Sent().size(), 720U);
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(TickTest, AFailingTermCostsOnlyItsOwnFrame) {
    const auto faulting = ProbeTerm::Make("faulting", Pcma);
    faulting->onGetFrame = [] { WriteToAddress(0); };
    const auto lying = ProbeTerm::Make("lying", Pcma);
    lying->Receive(Pcmu, Bytes(80));
    const auto garbled = ProbeTerm::Make("garbled", G729, Bytes(9));
    const auto good = ProbeTerm::Make("good", Pcma, Bytes(80, 0x33));
    const auto listener = ProbeTerm::Make("listener", Pcma);
    for (const auto& source : {faulting, lying, garbled, good})
        Connect(source, listener);
    host.Tick();
    EXPECT_EQ(listener->Sent(), Bytes(80, 0x33));
    EXPECT_EQ(host.log->Find("cannot decode media frame received from term (PT = 18)").at(0).objectName, "garbled");
    EXPECT_THAT(host.log->Errors(),
                ElementsAre(HasSubstr("unknown exception in MediaProcessor_Receive (code 0xC0000005)"),
                            "unknown exception in MediaProcessor_Receive (term faulting)",
                            "exception in MediaProcessor_ReceiveInternal (term lying): Assertion failed: "
                            "md->lastReceivedFrame.payloadType == md->mediaCapability.payloadType "));
}

TEST_F(TickTest, AllocatesNothingInTheSteadyState) {
    const TemporaryFolder folder;
    auto recorder = MakeRecorder(host, folder / "a.wav");
    std::vector<ComPtr<ProbeTerm>> terms;
    for (const int payloadType : kPayloadTypes) {
        terms.push_back(ProbeTerm::Make("term", payloadType, Encode(payloadType, Voice(120))));
        Connect(terms.back(), recorder, Connection::Tx);
    }
    for (size_t i = 0; i < terms.size(); ++i)
        Connect(terms[i], terms[(i + 1) % terms.size()]);
    host.Tick(9);
    // A tick that the machine holds up for 80 ms logs that, so the quietest stretch counts.
    size_t fewest = SIZE_MAX;
    for (int stretch = 0; stretch < 3; ++stretch)
        fewest = std::min(fewest, CountAllocations([&] { host.Tick(30); }));
    EXPECT_EQ(fewest, 0U);
}

}  // namespace
}  // namespace zelmo::test

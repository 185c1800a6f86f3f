// Whole calls with a softphone that we did not write: each end speaks, and must hear the other.
#include "tests/gateway/calls/CallFixture.h"
#include "tests/host/Terms.h"
#include "tests/support/Baresip.h"

namespace zelmo::test {
namespace {

const Pcm kSpeech = SpeechLasting(5);
/// Its words last longer, because it hangs up when they are over.
const Pcm kOurWords(kSpeech.begin(), kSpeech.begin() + 16000);
const Pcm kItsWords(kSpeech.begin() + 16000, kSpeech.end());

class WithBaresip : public testing::Test {
protected:
    ComPtr<ISessionDescription> LocalSdp() {
        ComPtr<ISessionDescription> description;
        Require(term->GetMediaSessionDescription(description.Put()), "GetMediaSessionDescription");
        return description;
    }

    /// Speaks and records until baresip hangs up. Gives what was recorded.
    Pcm Talk(TestCall& call) {
        EXPECT_TRUE(call.WaitFor("Confirmed"));
        const auto events = MakeCom<PlayerEvents>();
        auto recorder = MakeRecorder(host, folder / "heard.wav");
        auto player = MakeMemoryPlayer(host, Encode(PayloadType::Pcma, kOurWords), *events);
        Connect(term, recorder);
        Connect(player, term);
        EXPECT_TRUE(call.WaitFor("Disconnected"));
        Finish(player, recorder, term);
        return Decode(PayloadType::Pcma, ReadRecording(host, folder / "heard.wav"));
    }

    void Converse(TestCall& call, Baresip& baresip) {
        EXPECT_GT(ShareHeard(kItsWords, Talk(call)), 0.5) << baresip.Output();
        EXPECT_GT(ShareHeard(kOurWords, baresip.StopAndGetWhatItHeard()), 0.5) << baresip.Output();
        EXPECT_THAT(host.log->Errors(), IsEmpty());
    }

    const TemporaryFolder folder;
    ComPtr<ILocalRTPTerm> term;
    CallHost host;
};

TEST_F(WithBaresip, WeCallIt) {
    host.Start();
    Baresip baresip({.codec = "PCMA", .says = kItsWords});
    Converse(*host.PlaceFromTerm(baresip.Uri(), term), baresip);
}

TEST_F(WithBaresip, ItCallsUs) {
    host.onIncoming = [&](TestCall& call, const IncomingCall&) {
        call.onOffer = [&](ISessionDescription* offer, ISDPOfferer* offerer) {
            const HRESULT result = host->CreateLocalRTPTermOnRemoteSDPOffer(
                Bstr("rtp"), host.settings.Get(), nullptr, offer, MediaDirection::SendReceive, 0, 0, PayloadType::None,
                PayloadType::None, term.Put());
            return FAILED(result) ? result : offerer->Answer(&call, LocalSdp().Get(), 200, nullptr);
        };
        return S_OK;
    };
    host.Start();
    Baresip baresip({.codec = "PCMU", .says = kItsWords, .dials = "sip:gateway@127.0.0.2"});
    Converse(*host.NextIncoming(), baresip);
}

}  // namespace
}  // namespace zelmo::test

#pragma once

#include <atomic>
#include <memory>

#include "media/engine/AudioRing.h"
#include "media/engine/ClusterManager.h"
#include "media/engine/CodecTable.h"
#include "media/engine/EchoCanceller.h"
#include "media/engine/LocalMediaTerm.h"

namespace zelmo {

/// What the media processor keeps for an active term. It is made, changed and destroyed under the resources write
/// lock; in a tick only the thread of its cluster touches it. The status page reads the two counts from any thread.
class TermMediaData final : public ClusterMember {
public:
    struct EncodedFrame {
        std::array<uint8_t, kMaxFrameBytes> data;
        unsigned size;
    };

    /// What the passes of a tick make of and for the term.
    struct Product {
        /// What it received, as far as a destination needs that decoded.
        AudioRing decoded;
        bool decodedIsValid = false;
        /// What it sends in this tick, as samples and as frames.
        std::array<int16_t, kMaxWindowSamples> decodedTX{};
        bool decodedTXIsValid = false;
        std::array<EncodedFrame, kMaxWindowTicks> frames{};
        int framesCountToTransmit = 0;
    };

    /// What it last sent, kept for TX listeners, whose turn may come up to two ticks later.
    struct Transmitted {
        AudioRing decoded;
        bool decodedIsValid = false;
        /// Stops counting when that is too long ago to matter.
        int ticksAgo = kMaxWindowTicks;
    };

    TermMediaData(LocalMediaTerm& owner, int payloadType, bool sendsWhenIdle, std::unique_ptr<EchoCanceller> canceller);
    ~TermMediaData();

    /// Raises for an unsupported one. A change forgets the audio that was on its way.
    void SetPayloadType(int payloadType);

    PointerList<ClusterMember> GetConnectedMembers() const override;
    const std::string& GetName() const override { return term.Name(); }

    int FrameSamples() const { return framePeriodTicks * kSamplesPerTick; }

    LocalMediaTerm& term;
    struct {
        int payloadType = PayloadType::None;
    } mediaCapability;
    bool sendWhenIdle;
    int framePeriodTicks = 1;
    /// 64 bits, because a wrap would not fall on a multiple of three.
    uint64_t clockCounter = 0;

    std::atomic<int> receivedFramesCount{0};
    std::atomic<int> transmittedFramesCount{0};

    /// The result of the last GetFrame, which destinations go on seeing until the term is due again.
    bool received = false;
    MediaFrame lastReceivedFrame;
    /// Whether a source has delivered, even if this is not the tick in which frames are built.
    bool sourceDelivered = false;
    /// From the start of pass 5 of a tick in which the term is due, until that pass has run for it.
    bool awaitsPassFive = false;
    /// How many frames the term sends at a time: 3 when it has 10 ms frames and a source has 30 ms ones.
    int maxSrcDstRatio = 0;
    Product product;
    Transmitted transmitted;

    DecoderTable decoders;
    DecoderTable decodersTX;
    EncoderTable encoders;
    const std::unique_ptr<EchoCanceller> echoCanceller;

private:
    LiveObject live_{this, "TermMediaData", "TermMediaData::TermMediaData"};
};

}  // namespace zelmo

/*
 * Decides when a term's outgoing frames are due and whether a source's encoded frames can be used
 * unchanged, and turns a finished mix into encoded frames.
 */
#include "media/engine/Mixing.h"

#include "common/Format.h"
#include "services/MediaGatewayCommon.h"

namespace zelmo {

// SourceCount adds RX and TX, so one source that is connected both ways counts as 2 and rules this
// out.
bool CanPassThrough(const TermMediaData& source, const TermMediaData& destination) {
    return source.mediaCapability.payloadType == destination.mediaCapability.payloadType &&
           destination.term.SourceCount() == 1;
}

int ReceiveWindowTicks(const TermMediaData& md) {
    int ticks = md.framePeriodTicks;
    ForEachActive(md.term.fromRX,
                  [&](const TermMediaData& source) { ticks = std::max(ticks, source.framePeriodTicks); });
    return ticks;
}

// With 20 ms frames and a 60 ms window, 6 / 2 = 3, so it is true at counts 0, 3 and 6. The window
// must not be shorter than the frame period, or the divisor is 0.
bool IsTurnToBuild(const TermMediaData& md, int windowTicks) {
    return md.clockCounter % (windowTicks / md.framePeriodTicks) == 0;
}

void Mix::StoreIn(TermMediaData& md) const {
    // Loud sums are clamped, so 40000 becomes 32767 instead of wrapping to a negative sample.
    std::transform(mixSums_.begin(), mixSums_.begin() + length_, md.product.decodedTX.begin(),
                   [](int32_t sum) { return static_cast<int16_t>(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX)); });
    md.product.decodedTXIsValid = true;
}

void Mix::EncodeFor(TermMediaData& md, const char* function) const {
    StoreIn(md);
    const int payloadType = md.mediaCapability.payloadType;
    AudioEncoder* encoder = md.encoders.Get(payloadType, function);
    // A mix of 480 samples at 160 per frame gives 3 frames.
    const int count = static_cast<int>(length_) / md.FrameSamples();
    for (int k = 0; k < count; ++k) {
        auto& frame = md.product.frames[k];
        // Goes in as the room in the buffer and comes back as the encoded size.
        frame.size = frame.data.size();
        mediaThreads.Report();
        if (!EncodeFrom8kHzPCM(encoder, &md.product.decodedTX[k * md.FrameSamples()], frame.data.data(), &frame.size)) {
            ThrowException("cannot encode media frame to send to from term%lx (PT = %i)", AddressOf(&md.term),
                           payloadType);
        }
    }
    md.product.framesCountToTransmit = count;
}

}  // namespace zelmo

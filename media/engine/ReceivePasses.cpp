// Passes 1 to 3: from what terms receive to the frames of their RX destinations.
#include "common/Format.h"
#include "media/engine/Mixing.h"
#include "media/engine/Passes.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"

namespace zelmo {
namespace {

bool MustDecodeReceived(const TermMediaData& md) {
    return md.echoCanceller || md.term.echoReferenceTerm ||
           AnyActive(md.term.retransmittersRX, [&](const TermMediaData& destination) {
               return !CanPassThrough(md, destination) || destination.term.echoReferenceTerm;
           });
}

void PassThrough(const TermMediaData& source, TermMediaData& md) {
    auto& frame = md.product.frames.front();
    frame.size = source.lastReceivedFrame.data.size();
    std::copy_n(source.lastReceivedFrame.data.begin(), frame.size, frame.data.begin());
    md.product.framesCountToTransmit = 1;
    if (source.product.decodedIsValid) {
        Mix samples(md.framePeriodTicks);
        samples.Add(source.product.decoded);
        samples.StoreIn(md);
    }
}

}  // namespace

void MediaProcessor_ReceiveInternal(TermMediaData& md) {
    md.sourceDelivered = false;
    md.received = false;
    if (!md.term.GetFrame(md.lastReceivedFrame))
        return;
    Assert(md.lastReceivedFrame.payloadType == md.mediaCapability.payloadType,
           "md->lastReceivedFrame.payloadType == md->mediaCapability.payloadType");
    Assert(md.lastReceivedFrame.data.size() <= kMaxFrameBytes, "md->lastReceivedFrame.size <= 80");
    md.received = true;
    md.product.decodedIsValid = false;
    md.receivedFramesCount.fetch_add(1, std::memory_order_relaxed);
}

void MediaProcessor_ProcessReceived1_Internal(TermMediaData& md) {
    constexpr const char* kFunction = "MediaProcessor_ProcessReceived1_Internal";
    if (!md.received) {
        md.product.decoded.Silence();
        return;
    }
    if (!MustDecodeReceived(md))
        return;

    const MediaFrame& frame = md.lastReceivedFrame;
    AudioDecoder* decoder = md.decoders.Get(frame.payloadType, kFunction);
    const std::span<int16_t> samples = md.product.decoded.Advance(md.FrameSamples());
    if (samples.empty())
        ThrowErrorIn(kFunction, "invalid decoded buffer position");
    if (!DecodeTo8kHzPCM(decoder, frame.data.data(), frame.data.size(), samples.data())) {
        Log(LogModule::Media, LogLevel::Warning, md.GetName().c_str(),
            "cannot decode media frame received from term (PT = %i)", frame.payloadType);
        std::fill(samples.begin(), samples.end(), 0);
    }
    md.product.decodedIsValid = true;

    if (md.echoCanceller) {
        mediaThreads.Report();
        md.echoCanceller->Capture(samples);
    }
}

void MediaProcessor_ProcessReceived2_Internal(TermMediaData& md) {
    const PointerList<LocalMediaTerm>& sources = md.term.fromRX;
    if (!md.term.fromTX.IsEmpty())
        return;
    md.product.decodedTXIsValid = false;
    md.sourceDelivered = AnyActive(sources, [](const TermMediaData& source) { return source.received; });
    if (!md.sourceDelivered) {
        md.product.decodedTX.fill(0);
        md.product.decodedTXIsValid = true;
        return;
    }

    const int windowTicks = ReceiveWindowTicks(md);
    if (!IsTurnToBuild(md, windowTicks))
        return;

    if (sources.GetCount() == 1) {
        const TermMediaData& source = *sources.GetItem(0)->mediaData;
        if (CanPassThrough(source, md) && !source.echoCanceller) {
            PassThrough(source, md);
            return;
        }
        Assert(source.product.decodedIsValid, "fromMD->product.decodedIsValid");
    }

    Mix mix(windowTicks);
    ForEachActive(sources, [&](const TermMediaData& source) {
        if (!source.received)
            return;
        if (!source.product.decodedIsValid)
            ThrowException("source term%lx decoded buffer is not valid", AddressOf(&source.term));
        mix.Add(source.product.decoded);
    });
    mix.EncodeFor(md, "MediaProcessor_ProcessReceived2_Internal");
}

}  // namespace zelmo

// Passes 4 to 6: from what terms are about to send to the frames of their TX listeners, and the sending itself.
//
// A term sends 30 ms at a time when it, or one of its sources, has 30 ms frames, and which of three ticks it takes
// depends on when it was activated. So a listener does not look at the current tick alone: at its own turn it takes
// whatever its TX sources have sent since its last one.
#include "common/Format.h"
#include "media/engine/Mixing.h"
#include "media/engine/Passes.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"

namespace zelmo {
namespace {

constexpr const char* kBuildFunction = "MediaProcessor_ProcessTransmitted2_Internal";

/// How many ticks of audio the term sent at its last turn.
int SentTicks(const TermMediaData& md) {
    return md.maxSrcDstRatio * md.framePeriodTicks;
}

bool HasSentWithin(const TermMediaData& md, int ticks) {
    return md.transmitted.ticksAgo < ticks;
}

std::span<int16_t> SamplesOfFrame(TermMediaData& md, int index, int count = 1) {
    return std::span(md.product.decodedTX).subspan(index * md.FrameSamples(), count * md.FrameSamples());
}

void DecodeTransmitted(TermMediaData& md) {
    const int payloadType = md.mediaCapability.payloadType;
    AudioDecoder* decoder = md.decodersTX.Get(payloadType, "MediaProcessor_ProcessTransmitted1_Internal");
    for (int k = 0; k < md.product.framesCountToTransmit; ++k) {
        const auto& frame = md.product.frames[k];
        mediaThreads.Report();
        if (!DecodeTo8kHzPCM(decoder, frame.data.data(), frame.size, SamplesOfFrame(md, k).data())) {
            ThrowException("cannot decode media frame that will be transmitted to term%lx (PT = %i)",
                           AddressOf(&md.term), payloadType);
        }
    }
    md.product.decodedTXIsValid = true;
}

void KeepForListeners(TermMediaData& md) {
    const PointerList<LocalMediaTerm>& listeners = md.term.retransmittersTX;
    const int count = md.product.framesCountToTransmit;
    if (listeners.IsEmpty())
        return;
    if (count == 0) {
        constexpr std::array<int16_t, kMaxWindowSamples> kSilence{};
        if (!HasSentWithin(md, SentTicks(md)))
            md.transmitted.decoded.Append(std::span(kSilence).first(md.FrameSamples()));
        return;
    }

    const auto needsSamples = [&](const TermMediaData& listener) { return !CanPassThrough(md, listener); };
    if (!md.product.decodedTXIsValid && AnyActive(listeners, needsSamples))
        DecodeTransmitted(md);
    md.maxSrcDstRatio = count;
    md.transmitted.ticksAgo = 0;
    md.transmitted.decodedIsValid = md.product.decodedTXIsValid;
    if (md.product.decodedTXIsValid)
        md.transmitted.decoded.Append(SamplesOfFrame(md, 0, count));
}

void MixSources(TermMediaData& md, int windowTicks) {
    Mix mix(windowTicks);
    ForEachActive(md.term.fromRX, [&](const TermMediaData& source) {
        if (!source.received)
            return;
        if (!source.product.decodedIsValid)
            ThrowErrorIn(kBuildFunction, "!fromMD->product.decodedIsValid");
        mix.Add(source.product.decoded);
    });
    ForEachActive(md.term.fromTX, [&](const TermMediaData& source) {
        if (!HasSentWithin(source, windowTicks))
            return;
        if (!source.transmitted.decodedIsValid)
            ThrowErrorIn(kBuildFunction, "!fromMD->product.decodedTXIsValid");
        mix.Add(source.transmitted.decoded);
    });
    mix.EncodeFor(md, kBuildFunction);
}

void BuildFromTransmitted(TermMediaData& md) {
    const LocalMediaTerm& term = md.term;
    int windowTicks = ReceiveWindowTicks(md);
    ForEachActive(term.fromTX,
                  [&](const TermMediaData& source) { windowTicks = std::max(windowTicks, SentTicks(source)); });

    md.product.decodedTXIsValid = false;
    md.sourceDelivered =
        AnyActive(term.fromRX, [](const TermMediaData& source) { return source.received; }) ||
        AnyActive(term.fromTX, [&](const TermMediaData& source) { return HasSentWithin(source, windowTicks); });
    if (!md.sourceDelivered)
        return;

    const TermMediaData* first = term.fromTX.GetItem(0)->mediaData;
    if (first && CanPassThrough(*first, md)) {
        if (HasSentWithin(*first, md.framePeriodTicks)) {
            md.product.frames = first->product.frames;
            md.product.framesCountToTransmit = first->maxSrcDstRatio;
        }
    } else if (IsTurnToBuild(md, windowTicks)) {
        MixSources(md, windowTicks);
    }
}

void FeedEchoReference(TermMediaData& md, int count) {
    if (!md.product.decodedTXIsValid) {
        Log(LogModule::Media, LogLevel::Debug, nullptr, "===!md->product.decodedTXIsValid    EC::OnPlayback");
        return;
    }
    const TermMediaData* reference = md.term.echoReferenceTerm->mediaData;
    for (int k = 0; reference && reference->echoCanceller && k < count; ++k)
        reference->echoCanceller->Playback(SamplesOfFrame(md, k));
}

}  // namespace

void MediaProcessor_ProcessTransmitted1_Internal(TermMediaData& md) {
    // A term with TX sources of its own has built nothing yet.
    if (md.term.fromTX.IsEmpty())
        KeepForListeners(md);
}

void MediaProcessor_ProcessTransmitted2_Internal(TermMediaData& md) {
    if (md.term.fromTX.IsEmpty())
        return;
    BuildFromTransmitted(md);
    KeepForListeners(md);
}

void MediaProcessor_Transmit_Intrenal(TermMediaData& md) {
    const int payloadType = md.mediaCapability.payloadType;
    const int count = std::exchange(md.product.framesCountToTransmit, 0);
    if (count > kMaxWindowTicks)
        ThrowException("invalid framesCountToTransmit = %i", count);
    if (md.term.echoReferenceTerm)
        FeedEchoReference(md, count);

    for (const auto& frame : std::span(md.product.frames).first(count)) {
        mediaThreads.Report();
        md.term.PutFrame({std::span(frame.data).first(frame.size), payloadType});
        md.transmittedFramesCount.fetch_add(1, std::memory_order_relaxed);
    }
    if (count == 0 && !md.sourceDelivered && md.sendWhenIdle)
        md.term.PutFrame({GetSilentFrame(payloadType), payloadType});
}

}  // namespace zelmo

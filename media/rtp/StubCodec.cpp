#include "media/rtp/StubCodec.h"

#include <algorithm>
#include <cstdlib>

#include "common/Exception.h"
#include "common/Format.h"
#include "common/G711.h"
#include "services/Log.h"
#include "services/Payload.h"

namespace zelmo {
namespace {

using stack::ByteSpan;

/// A G.711 frame counts as silent when none of its samples reaches this, about 48 dB below full scale: 10 ms of that
/// are not missed.
constexpr int kLoudestSilentSample = 128;
/// The frame type, in the lowest two bits of a G.723.1 frame, that marks a silence descriptor.
constexpr uint8_t kG723FrameTypeBits = 3;
constexpr uint8_t kG723SilenceDescriptor = 2;

class StubCodec final : public stack::Codec {
public:
    explicit StubCodec(int payloadType) : payloadType_(payloadType) {}

    size_t Parse(ByteSpan payload, std::span<ByteSpan> frames) const override {
        // The shortest frame that is ever transmitted is the silence descriptor of G.723.1.
        constexpr size_t kShortestFrame = 4;
        if (!IsSupportedPayloadType(payloadType_))
            Throw("cannot parse frames: invalid paylopad type");

        size_t count = 0;
        while (count < frames.size() && payload.size() >= kShortestFrame) {
            const size_t size = GetEncodedFrameSize(payloadType_, payload.front());
            if (size > payload.size())
                break;
            frames[count++] = payload.first(size);
            payload = payload.subspan(size);
        }
        // RFC 3551 section 4.5.6: the frames of G.729 may end in a silence descriptor of Annex B.
        if (payloadType_ == PayloadType::G729 && payload.size() == kG729SilenceDescriptorBytes &&
            count < frames.size()) {
            frames[count++] = payload;
            payload = {};
        }
        if (!payload.empty() && !IsG711(payloadType_)) {
            ErrorLog()->Write(FormatString("detected remainder data in %s packet: %i bytes",
                                           GetPayloadInfo(payloadType_).name, payload.size()),
                              LogLevel::Debug);
        }
        return count;
    }

    bool IsSilence(ByteSpan frame) const override {
        switch (payloadType_) {
            case PayloadType::Pcma:
            case PayloadType::Pcmu: {
                const G711Law& law = payloadType_ == PayloadType::Pcma ? kALaw : kMuLaw;
                return std::ranges::all_of(
                    frame, [&](uint8_t code) { return std::abs(law.Decode(code)) < kLoudestSilentSample; });
            }
            case PayloadType::G729:
                return frame.size() == kG729SilenceDescriptorBytes;
            case PayloadType::G723:
                return !frame.empty() && (frame.front() & kG723FrameTypeBits) == kG723SilenceDescriptor;
            default:
                return false;
        }
    }

private:
    int payloadType_;
};

class StubCodecFactory final : public stack::CodecFactory {
public:
    std::vector<stack::CodecInfo> Codecs() const override {
        std::vector<stack::CodecInfo> codecs;
        for (const int payloadType : {PayloadType::G723, PayloadType::G729, PayloadType::Pcma, PayloadType::Pcmu})
            codecs.push_back({payloadType, GetPayloadInfo(payloadType).name, kSampleRate});
        return codecs;
    }

    stack::CodecParameters DefaultParameters(const stack::CodecInfo& codec) const override {
        constexpr int kBitsPerByte = 8;
        const PayloadInfo& info = GetPayloadInfo(codec.payloadType);
        return {info.clockRate, info.frameBytes * kBitsPerByte * 1000 / info.framePeriodMs, info.framePeriodMs};
    }

    std::unique_ptr<stack::Codec> CreateCodec(const stack::CodecInfo& codec) const override {
        return std::make_unique<StubCodec>(codec.payloadType);
    }
};

const StubCodecFactory factory;
std::weak_ptr<stack::MediaEndpoint> registeredWith;

}  // namespace

void RegisterStubCodec(const std::shared_ptr<stack::MediaEndpoint>& endpoint) {
    if (!registeredWith.expired())
        return;
    endpoint->Codecs().Register(factory);
    registeredWith = endpoint;
}

void UnregisterStubCodec() {
    if (const auto endpoint = std::exchange(registeredWith, {}).lock())
        endpoint->Codecs().Unregister(factory);
}

}  // namespace zelmo

#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "common/G711.h"
#include "services/Payload.h"

namespace zelmo {

/// One encoded frame. The bytes are lent: by PutFrame's caller for the call, by GetFrame until the next GetFrame.
struct MediaFrame {
    std::span<const uint8_t> data;
    int payloadType = PayloadType::None;
};

using G711Frame = std::array<uint8_t, kSamplesPerTick>;

/// All 80 bytes of a G.711 frame: a short one, such as a file's last, is filled up with silence.
inline G711Frame PadG711Frame(const MediaFrame& frame) {
    G711Frame padded;
    padded.fill((frame.payloadType == PayloadType::Pcmu ? kMuLaw : kALaw).Silence());
    std::copy_n(frame.data.begin(), std::min(frame.data.size(), padded.size()), padded.begin());
    return padded;
}

/// Encodes the samples into the storage, which the frame then borrows.
inline MediaFrame EncodeALawFrame(std::span<const int16_t, kSamplesPerTick> samples, G711Frame& storage) {
    std::ranges::transform(samples, storage.begin(), [](int16_t sample) { return kALaw.Encode(sample); });
    return {storage, PayloadType::Pcma};
}

}  // namespace zelmo

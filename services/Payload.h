// What is fixed for each of the four payload types that the media engine carries.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/Host.h"
#include "platform/File.h"

namespace zelmo {

inline constexpr int kSampleRate = 8000;
inline constexpr int kTickMs = 10;
inline constexpr int kSamplesPerTick = kSampleRate * kTickMs / 1000;
/// No frame is longer than one of G.711, which has a byte for each sample.
inline constexpr int kMaxFrameBytes = kSamplesPerTick;
/// Annex B of G.729 sends these instead of frames where it hears no voice.
inline constexpr size_t kG729SilenceDescriptorBytes = 2;

struct PayloadInfo {
    int payloadType;
    const char* name;
    int frameBytes;  ///< of the longest frame
    int framePeriodMs;
    int clockRate = kSampleRate;

    int FrameSamples() const { return framePeriodMs * clockRate / 1000; }
};

bool IsSupportedPayloadType(long payloadType);

constexpr bool IsG711(long payloadType) {
    return payloadType == PayloadType::Pcmu || payloadType == PayloadType::Pcma;
}

/// Raises for an unsupported payload type.
const PayloadInfo& GetPayloadInfo(long payloadType);

/// The length of the frame that starts with this byte. Raises for an unsupported payload type.
int GetEncodedFrameSize(int payloadType, uint8_t firstByte);

/// Reads the next frame and returns its length: 0 at the end of the file, on failure, or for half a G.723.1 frame.
size_t ReadFrameFromFile(int payloadType, std::array<uint8_t, kMaxFrameBytes>& buffer, platform::File& file);

/// The first frame that a fresh encoder makes of silence. Raises for an unsupported payload type.
std::span<const uint8_t> GetSilentFrame(int payloadType);

}  // namespace zelmo

// The objects behind the frame exports. Each serves one stream in one direction, and one thread at a time; objects
// share nothing that changes. PCM is signed 16-bit mono at 8000 Hz.
#pragma once

#include <cstdint>

namespace zelmo {

/// The sample rate of every codec, in Hz.
constexpr int kCodecSampleRate = 8000;

/// Turns frames of PCM into payloads. Encode neither raises nor allocates.
class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;

    /// Takes GetFrameSize() samples. *outLength is the room in out on entry, and the payload's size afterwards.
    /// False, with out and *outLength unchanged, when the room is too small.
    virtual bool Encode(const int16_t* pcm, uint8_t* out, unsigned* outLength) = 0;
    /// Samples per frame.
    virtual int GetFrameSize() const = 0;
};

/// Turns payloads, which may hold any bytes at all, into frames of PCM. Decode neither raises nor allocates.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    /// Gives GetFrameSize() samples. False, with pcm unchanged, when the length does not fit the codec.
    virtual bool Decode(const uint8_t* data, unsigned length, int16_t* pcm) = 0;
    /// Samples per frame.
    virtual int GetFrameSize() const = 0;
};

}  // namespace zelmo

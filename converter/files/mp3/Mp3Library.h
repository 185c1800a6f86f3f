// The functions of mp3dec.dll, which the converter loads from its own folder.
// The library decodes one stream at a time, on one thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelmo {

/// What mp3GetDecodeInfo tells about one frame.
struct Mp3DecodeInfo {
    uint8_t reserved1[48];
    int32_t channels;
    int32_t bitsPerSample;
    int32_t sampleRate;
    uint8_t reserved2[24];
    int32_t outputSize;  ///< Bytes of interleaved PCM that the frame decodes to.
    int32_t inputSize;   ///< Bytes that the frame occupies.
};
static_assert(offsetof(Mp3DecodeInfo, outputSize) == 84 && sizeof(Mp3DecodeInfo) == 92);

}  // namespace zelmo

#pragma GCC visibility push(default)
extern "C" {

/// Called after loading, and again before each stream.
int mp3DecodeInit();
/// Describes the frame that starts the bytes; 0 when it cannot.
int mp3GetDecodeInfo(const uint8_t* bytes, int size, zelmo::Mp3DecodeInfo* info);
/// Begins the stream whose first frame is described.
int mp3DecodeStart(zelmo::Mp3DecodeInfo* info);
/// Decodes the stream's next frame, of info->inputSize bytes, into info->outputSize bytes of PCM.
int mp3DecodeFrame(zelmo::Mp3DecodeInfo* info, const uint8_t* frame, int16_t* pcm);

}  // extern "C"
#pragma GCC visibility pop

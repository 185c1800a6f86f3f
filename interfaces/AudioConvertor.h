// The functions of libZelmo.AudioConvertor.so: frame codecs and whole-file conversion.
//
// PCM is signed 16-bit mono at 8000 Hz. Payload types are RTP's: 0 (PCMU), 4 (G.723.1), 8 (PCMA), 18 (G.729).
// A codec object serves one stream and one thread at a time; different objects work in parallel.
#pragma once

#include <cstdint>

namespace zelmo {
class AudioEncoder;
class AudioDecoder;
}  // namespace zelmo

#pragma GCC visibility push(default)
extern "C" {

/// Null for an unsupported payload type. frameSamples, unless null, receives the samples per frame: 80 or 240.
zelmo::AudioEncoder* CreateEncoder(int payloadType, int* frameSamples);
/// Null for an unsupported payload type. frameSamples, unless null, receives the samples per frame: 80 or 240.
zelmo::AudioDecoder* CreateDecoder(int payloadType, int* frameSamples);

/// Encodes one frame. *outLength is the room in out on entry and the frame's size afterwards; false if it is too small.
bool EncodeFrom8kHzPCM(zelmo::AudioEncoder* encoder, const int16_t* pcm, uint8_t* out, unsigned* outLength);
/// Decodes one frame into a whole frame of samples; false, with pcm unchanged, if the length does not fit the codec.
bool DecodeTo8kHzPCM(zelmo::AudioDecoder* decoder, const uint8_t* data, unsigned length, int16_t* pcm);

/// Frees an encoder; null is ignored.
void DestroyEncoder(zelmo::AudioEncoder* encoder);
/// Frees a decoder; null is ignored.
void DestroyDecoder(zelmo::AudioDecoder* decoder);

/// Told once, on the converting thread, why a conversion failed. It may call any function of this library.
using ConvertErrorCallback = void (*)(const char* message);

/// Converts a WAV, raw PCM or MP3 file into a WAV file with the given format tag: 1 (PCM), 6 (A-law), 7 (µ-law),
/// 66, 273 or 291 (G.723.1, written as 66) or 131 or 308 (G.729, written as 131). PCM is written at sampleRate, or
/// for 0 at the input's; all else at 8000 Hz. Raw and MP3 files are told by their endings, ".raw" and ".mp3"; while
/// one MP3 file is being converted, another is refused.
/// Returns 0, or -1 after calling onError, which may be null.
int ConvertAudioFile2(const char* inPath, const char* outPath, int formatTag, int sampleRate,
                      ConvertErrorCallback onError);
/// The same for the image of a file in memory, but not of a G.723.1 or G.729 one, and with a sampleRate of 0. fileName
/// only tells the format by its ending.
int ConvertAudioFileFromMemory(const char* fileName, const void* data, unsigned size, const char* outPath,
                               int formatTag, ConvertErrorCallback onError);

}  // extern "C"
#pragma GCC visibility pop

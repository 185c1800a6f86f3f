// Audio for tests, and the measures that compare it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/Files.h"

namespace zelmo::test {

/// Signed 16-bit mono samples.
using Pcm = std::vector<int16_t>;
using PcmView = std::span<const int16_t>;

/// All five LibriVox sentences of pocketsphinx-testdata, 24.7 s of real speech with its pauses.
Pcm Speech(int sampleRate = 8000);
/// The same speech, cut off or repeated to last the given time. It starts with a pause of about 0.2 s.
Pcm SpeechLasting(double seconds, int sampleRate = 8000);
/// A sine wave that starts at phase 0.
Pcm Tone(double frequency, size_t samples, double amplitude = 8000, int sampleRate = 8000);

/// The samples as a raw file holds them, and back.
Bytes ToBytes(PcmView pcm);
Pcm ToPcm(std::span<const uint8_t> bytes);
/// The samples of a WAV file, as sox reads them.
Pcm ReadAudioFile(const std::string& path);

/// The root mean square, in sample units; 0 when there are no samples.
double Rms(PcmView pcm);
/// The same in dB relative to full scale; minus infinity for digital silence.
double LevelDb(PcmView pcm);
/// By how many samples, 0 to maxLag, the signal trails the reference: the lag at which they correlate best.
size_t BestLag(PcmView reference, PcmView signal, size_t maxLag);
/// In dB, over the stretch that both cover once the signal's first lag samples are skipped.
/// Infinity when they are equal there, minus infinity when the stretch is empty.
double SignalToNoise(PcmView reference, PcmView signal, size_t lag = 0);
/// The share, 0 to 1, of the audible 20 ms pieces of what was said that are somewhere in what was heard, at least
/// 20 dB above their noise. For audio that went through a jitter buffer in real time, and so has no single lag.
double ShareHeard(PcmView said, PcmView heard);

}  // namespace zelmo::test

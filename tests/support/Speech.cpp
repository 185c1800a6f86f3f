/*
 * Makes test audio from recorded speech, sine waves or files, and measures how well audio survived
 * a trip. Speech joins the recordings and resamples them, and SpeechLasting repeats or cuts the
 * result. DotProduct is the base of the level, lag and noise measures. BestLag finds the delay
 * that SignalToNoise takes, while ShareHeard looks for each audible piece on its own and needs no
 * common delay.
 */
#include "tests/support/Speech.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

constexpr char kRecordingPrefix[] = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-";
constexpr int kRecordingRate = 16000;
constexpr size_t kRecordingHeaderSize = 44;
constexpr size_t kPieceSamples = 4096;
constexpr double kFullScale = 32768;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Pcm Recordings() {
    Pcm all;
    for (const char* name : {"0870.wav", "0880.wav", "0890.wav", "0920.wav", "0930.wav"}) {
        const std::string path = std::string(kRecordingPrefix) + name;
        const Bytes file = ReadFile(path);
        // Also keeps the subspan below within the file.
        if (file.size() <= kRecordingHeaderSize)
            throw std::runtime_error("cannot read " + path);
        const Pcm recording = ToPcm(std::span(file).subspan(kRecordingHeaderSize));
        all.insert(all.end(), recording.begin(), recording.end());
    }
    return all;
}

/// Over the length of the shorter one.
/// A search for a lag spends all its time here, and a sanitizer would make that a minute.
__attribute__((no_sanitize("address", "thread", "undefined"))) double DotProduct(PcmView a, PcmView b) {
    const size_t count = std::min(a.size(), b.size());
    const int16_t* left = a.data();
    const int16_t* right = b.data();
    // One product is at most 2 to the 30th, which fits an int; 64 bits then hold the sum of
    // billions of them.
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += left[i] * right[i];
    return static_cast<double>(sum);
}

bool Occurs(PcmView piece, PcmView signal) {
    // A hundredth of the energy is 20 dB below it: a piece with energy 1,000,000 may differ by
    // 10,000 in summed squares.
    const double mostNoise = DotProduct(piece, piece) / 100;
    // The sizes are added, not subtracted, because a signal shorter than the piece would make an
    // unsigned difference wrap around.
    for (size_t lag = 0; lag + piece.size() <= signal.size(); ++lag) {
        double noise = 0;
        // Leaves a lag as soon as its noise is too high, which for most wrong lags takes few
        // samples and keeps the search affordable.
        for (size_t i = 0; i < piece.size() && noise <= mostNoise; ++i) {
            const double error = piece[i] - signal[lag + i];
            noise += error * error;
        }
        if (noise <= mostNoise)
            return true;
    }
    return false;
}

}  // namespace

Pcm Speech(int sampleRate) {
    const Pcm recorded = Recordings();
    // Multiplies before it divides, so no fraction is lost early: 16000 recorded samples become
    // 8000 at 8 kHz.
    Pcm speech(recorded.size() * sampleRate / kRecordingRate);
    soxr_io_spec_t format = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    format.flags |= SOXR_NO_DITHER;  // Dither is random, and tests must repeat.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
    const std::unique_ptr<soxr, decltype(&soxr_delete)> resampler(
        soxr_create(kRecordingRate, sampleRate, 1, nullptr, &format, &quality, nullptr), soxr_delete);
    // In pieces: given all at once, soxr grows its buffers in small steps, which takes seconds under a sanitizer.
    for (size_t read = 0, written = 0, produced = 0; written < speech.size(); written += produced) {
        // Becomes 0 once all input is read. The null input below then tells soxr that the end has
        // come, and it hands out the samples it still holds.
        const size_t count = std::min(kPieceSamples, recorded.size() - read);
        // The call may produce nothing while soxr fills its buffers, which is fine as long as it
        // took input. Neither input nor output means no further progress, and throwing then keeps
        // the loop from running forever.
        if (soxr_process(resampler.get(), count ? &recorded[read] : nullptr, count, nullptr, &speech[written],
                         speech.size() - written, &produced) ||
            count + produced == 0)
            throw std::runtime_error("cannot resample the speech");
        read += count;
    }
    return speech;
}

Pcm SpeechLasting(double seconds, int sampleRate) {
    const Pcm once = Speech(sampleRate);
    Pcm speech(std::lround(seconds * sampleRate));
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = once[i % once.size()];
    return speech;
}

// At 1000 Hz and 8000 samples per second a step is a quarter of pi, so a period takes 8 samples
// and sample 2 is the peak. The amplitude must not exceed 32767, or the peaks do not fit a sample.
Pcm Tone(double frequency, size_t samples, double amplitude, int sampleRate) {
    const double step = 2 * std::numbers::pi * frequency / sampleRate;
    Pcm tone(samples);
    for (size_t i = 0; i < samples; ++i)
        tone[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(step * static_cast<double>(i))));
    return tone;
}

Bytes ToBytes(PcmView pcm) {
    const auto* first = reinterpret_cast<const uint8_t*>(pcm.data());
    return {first, first + pcm.size_bytes()};
}

// An odd last byte is dropped: 5 bytes give 2 samples. Copying also spares the bytes from having
// to be aligned for int16_t.
Pcm ToPcm(std::span<const uint8_t> bytes) {
    Pcm pcm(bytes.size() / sizeof(int16_t));
    if (!pcm.empty())
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(int16_t));
    return pcm;
}

// Rate and channels stay as the file has them, since sox is told only the sample format.
Pcm ReadAudioFile(const std::string& path) {
    const TemporaryFolder folder;
    RunCommand({"sox", path, "-t", "s16", folder / "samples"});
    return ToPcm(ReadFile(folder / "samples"));
}

double Rms(PcmView pcm) {
    return pcm.empty() ? 0 : std::sqrt(DotProduct(pcm, pcm) / static_cast<double>(pcm.size()));
}

// A sine of amplitude 8000 has an RMS of about 5657, which gives about -15.3 dB.
double LevelDb(PcmView pcm) {
    return 20 * std::log10(Rms(pcm) / kFullScale);
}

size_t BestLag(PcmView reference, PcmView signal, size_t maxLag) {
    size_t bestLag = 0;
    // Starts below any correlation, so that lag 0 counts even when its own is negative. Of equal
    // correlations the smallest lag wins.
    double best = -kInfinity;
    for (size_t lag = 0; lag <= maxLag && lag < signal.size(); ++lag) {
        const double correlation = DotProduct(reference, signal.subspan(lag));
        if (correlation > best) {
            best = correlation;
            bestLag = lag;
        }
    }
    return bestLag;
}

double SignalToNoise(PcmView reference, PcmView signal, size_t lag) {
    // Comes first because the subtraction below would wrap around for a lag beyond the signal.
    if (reference.empty() || lag >= signal.size())
        return -kInfinity;
    const size_t count = std::min(reference.size(), signal.size() - lag);
    double noise = 0;
    for (size_t i = 0; i < count; ++i) {
        const double error = reference[i] - signal[lag + i];
        noise += error * error;
    }
    // Only the part of the reference that was compared counts as signal. An energy of 1,000,000
    // against a noise of 10,000 gives 20 dB.
    return noise == 0 ? kInfinity : 10 * std::log10(DotProduct(reference.first(count), reference) / noise);
}

double ShareHeard(PcmView said, PcmView heard) {
    constexpr size_t kSamples = 160;
    constexpr double kAudibleDb = -40;
    double audible = 0, found = 0;
    // Steps by whole pieces of 160 samples, 20 ms at 8 kHz; a shorter rest at the end is not
    // counted.
    for (; said.size() >= kSamples; said = said.subspan(kSamples)) {
        // Quiet pieces are skipped, so pauses do not affect the share. The bound of -40 dB is an
        // RMS of about 328.
        if (LevelDb(said.first(kSamples)) > kAudibleDb) {
            ++audible;
            found += Occurs(said.first(kSamples), heard);
        }
    }
    // With 8 audible pieces of which 6 occur, the share is 0.75. Speech without an audible piece
    // gives 0, not a division by zero.
    return audible > 0 ? found / audible : 0;
}

}  // namespace zelmo::test

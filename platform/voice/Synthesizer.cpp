#include "platform/voice/Synthesizer.h"

#include <flite/flite.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "platform/Library.h"
#include "platform/voice/Viseme.h"

namespace zelmo::platform {
namespace {

struct Flite {
    Flite() {
        Library library = Library::Load("libflite.so.1");
        library.Pin();
        isLoaded = library.Find("flite_synth_text", synthesize) && library.Find("delete_utterance", deleteUtterance) &&
                   library.Find("utt_wave", waveOf) && library.Find("utt_relation", relationOf) &&
                   library.Find("relation_head", firstItem) && library.Find("item_next", nextItem) &&
                   library.Find("item_feat_string", textOf) && library.Find("item_feat_float", numberOf);
    }

    bool isLoaded;
    decltype(&flite_synth_text) synthesize;
    decltype(&delete_utterance) deleteUtterance;
    decltype(&utt_wave) waveOf;
    decltype(&utt_relation) relationOf;
    decltype(&relation_head) firstItem;
    decltype(&item_next) nextItem;
    decltype(&item_feat_string) textOf;
    decltype(&item_feat_float) numberOf;
};

const Flite& TheFlite() {
    static const Flite flite;
    return flite;
}

/// The taps on either side of the low-pass filter's middle.
constexpr int kReach = 40;

/// A sinc under a Hann window. At 16 kHz it passes the telephone band and stops what would fold back into it.
std::array<float, 2 * kReach + 1> LowPass() {
    constexpr double kCutoff = 3700.0 / 8000;
    std::array<float, 2 * kReach + 1> taps;
    for (int i = -kReach; i <= kReach; ++i) {
        const double x = std::numbers::pi * i;
        const double sinc = i == 0 ? kCutoff : std::sin(kCutoff * x) / x;
        taps[i + kReach] = static_cast<float>(sinc * (1 + std::cos(x / (kReach + 1))) / 2);
    }
    return taps;
}

/// Flite's own resampler is of no use: it makes every phrase a quarter of a second longer.
std::vector<int16_t> HalveRate(const std::vector<int16_t>& samples) {
    static const auto taps = LowPass();
    std::vector<float> padded(samples.size() + taps.size());
    std::ranges::copy(samples, padded.begin() + kReach);
    std::vector<int16_t> halved(samples.size() / 2);
    for (size_t i = 0; i < halved.size(); ++i) {
        const float sum = std::inner_product(taps.begin(), taps.end(), &padded[2 * i], 0.0F);
        halved[i] = static_cast<int16_t>(std::clamp<float>(sum, INT16_MIN, INT16_MAX));
    }
    return halved;
}

}  // namespace

bool Synthesizer::IsInstalled() {
    return TheFlite().isLoaded;
}

std::optional<Synthesizer> Synthesizer::Load(std::string_view voiceName) {
    if (std::ranges::find(kVoiceNames, voiceName) == kVoiceNames.end() || !IsInstalled())
        return std::nullopt;

    // A voice's library builds the voice at the first registration, without a lock, and returns that one ever after.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string name = "cmu_us_" + std::string(voiceName);
    Library library = Library::Load("libflite_" + name + ".so.1");
    library.Pin();
    cst_voice* (*registerVoice)(const char* folder) = nullptr;
    cst_voice* voice = library.Find(("register_" + name).c_str(), registerVoice) ? registerVoice(nullptr) : nullptr;
    return voice ? std::optional(Synthesizer(voice)) : std::nullopt;
}

Speech Synthesizer::Synthesize(const std::string& phrase) const {
    if (std::ranges::all_of(phrase, [](char character) { return character == ' '; }))
        return {};

    const Flite& flite = TheFlite();
    const std::unique_ptr<cst_utterance, decltype(flite.deleteUtterance)> utterance(
        flite.synthesize(phrase.c_str(), voice_), flite.deleteUtterance);
    if (!utterance)
        throw std::runtime_error("Flite cannot synthesize the text");

    const cst_wave& wave = *flite.waveOf(utterance.get());
    Speech speech;
    speech.samples.assign(wave.samples, wave.samples + wave.num_samples);
    if (wave.sample_rate == 2 * Speech::kSampleRate)
        speech.samples = HalveRate(speech.samples);

    size_t position = 0;
    for (const cst_item* segment = flite.firstItem(flite.relationOf(utterance.get(), "Segment")); segment;
         segment = flite.nextItem(segment)) {
        speech.marks.push_back({position, VisemeOf(flite.textOf(segment, "name"))});
        // Some voices cut their last pause shorter than they planned it.
        const auto end = static_cast<size_t>(flite.numberOf(segment, "end") * Speech::kSampleRate);
        position = std::clamp(end, position, speech.samples.size());
    }
    return speech;
}

}  // namespace zelmo::platform

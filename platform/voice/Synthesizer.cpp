#include "platform/voice/Synthesizer.h"

#include <flite/flite.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <numeric>
#include <span>
#include <stdexcept>

#include "platform/Library.h"
#include "platform/voice/Viseme.h"

namespace zelmo::platform {
namespace {

struct Flite {
    Flite() {
        Library library = Library::Load("libflite.so.1");
        library.Pin();
        isLoaded = library.Find("new_utterance", newUtterance) && library.Find("utt_set_input_text", setText) &&
                   library.Find("utt_init", initialize) && library.Find("utt_synth", synthesize) &&
                   library.Find("delete_utterance", deleteUtterance) && library.Find("feat_set", setFeature) &&
                   library.Find("new_audio_streaming_info", newStreamingInfo) &&
                   library.Find("audio_streaming_info_val", streamingInfoValue) && library.Find("utt_wave", waveOf) &&
                   library.Find("utt_relation", relationOf) && library.Find("relation_head", firstItem) &&
                   library.Find("item_next", nextItem) && library.Find("item_feat_string", textOf) &&
                   library.Find("item_feat_float", numberOf);
    }

    bool isLoaded;
    decltype(&new_utterance) newUtterance;
    decltype(&utt_set_input_text) setText;
    decltype(&utt_init) initialize;
    decltype(&utt_synth) synthesize;
    decltype(&delete_utterance) deleteUtterance;
    decltype(&feat_set) setFeature;
    decltype(&new_audio_streaming_info) newStreamingInfo;
    decltype(&audio_streaming_info_val) streamingInfoValue;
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

/// Flite's own resampler is of no use: it makes every phrase a quarter of a second longer. This one takes a phrase in
/// pieces, and gives every sample out as soon as the filter has all that it needs of it.
class RateHalver {
public:
    RateHalver() : window_(kReach, 0.0F) {}

    /// The samples at half the rate that these let out; `isLast` lets out the rest.
    std::vector<int16_t> Halve(std::span<const int16_t> samples, bool isLast) {
        static const auto taps = LowPass();
        window_.insert(window_.end(), samples.begin(), samples.end());
        taken_ += samples.size();
        if (isLast)
            window_.resize(window_.size() + kReach + 1, 0.0F);

        const size_t most = isLast ? taken_ / 2 : SIZE_MAX;
        std::vector<int16_t> halved;
        size_t start = 0;
        for (; start + taps.size() <= window_.size() && given_ < most; start += 2) {
            const float sum = std::inner_product(taps.begin(), taps.end(), &window_[start], 0.0F);
            halved.push_back(static_cast<int16_t>(std::clamp<float>(sum, INT16_MIN, INT16_MAX)));
            ++given_;
        }
        window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(start));
        return halved;
    }

private:
    /// What the filter still needs, beginning with the input of the next sample to give out.
    std::vector<float> window_;
    size_t taken_ = 0;
    size_t given_ = 0;
};

/// Hands an utterance's audio on as Flite makes it. Flite calls back every few hundred of its samples, and ends the
/// utterance when told to stop.
class Stream {
public:
    Stream(const Flite& flite, const std::function<bool(const Speech& piece)>& hear) : flite_(flite), hear_(hear) {}

    /// For Flite's streaming_info.
    static int OnAudio(const cst_wave* wave, int start, int size, int isLast, cst_audio_streaming_info* info) {
        Stream& stream = *static_cast<Stream*>(info->userdata);
        // Nothing may be thrown through Flite, which is C.
        try {
            stream.Take(*info->utt, *wave, start, size, isLast != 0);
        } catch (...) {
            stream.failure_ = std::current_exception();
        }
        return stream.isStopped_ || stream.failure_ ? CST_AUDIO_STREAM_STOP : CST_AUDIO_STREAM_CONT;
    }

    /// After the utterance: hands on what Flite made without calling back, and raises what was thrown meanwhile.
    void Finish(cst_utterance& utterance) {
        if (failure_)
            std::rethrow_exception(failure_);
        const cst_wave* wave = isStopped_ || isEnded_ ? nullptr : flite_.waveOf(&utterance);
        if (wave)
            Take(utterance, *wave, static_cast<int>(taken_), wave->num_samples - static_cast<int>(taken_), true);
    }

private:
    void Take(const cst_utterance& utterance, const cst_wave& wave, int start, int size, bool isLast) {
        if (isStopped_ || isEnded_)
            return;
        if (!hasMarks_)
            FindMarks(utterance);
        const std::span<const int16_t> samples(wave.samples + start, static_cast<size_t>(size));
        taken_ = static_cast<size_t>(start) + samples.size();

        Speech piece;
        if (wave.sample_rate == 2 * Speech::kSampleRate)
            piece.samples = halver_.Halve(samples, isLast);
        else
            piece.samples.assign(samples.begin(), samples.end());
        // A mark at the end of a piece may as well be the first of the next; some voices cut their last pause shorter
        // than they planned it, so the marks beyond the end come with the last piece.
        const size_t end = given_ + piece.samples.size();
        for (; marked_ < visemes_.size() && (isLast || starts_[marked_] <= end); ++marked_)
            piece.marks.push_back({std::min(starts_[marked_], end) - given_, visemes_[marked_]});
        given_ = end;
        isEnded_ = isLast;
        isStopped_ = !hear_(piece);
    }

    /// Each mouth shape begins where the segment before it ended. Flite has timed them all before it makes audio.
    void FindMarks(const cst_utterance& utterance) {
        size_t position = 0;
        for (const cst_item* segment = flite_.firstItem(flite_.relationOf(&utterance, "Segment")); segment;
             segment = flite_.nextItem(segment)) {
            starts_.push_back(position);
            visemes_.push_back(VisemeOf(flite_.textOf(segment, "name")));
            const auto end = static_cast<size_t>(flite_.numberOf(segment, "end") * Speech::kSampleRate);
            position = std::max(end, position);
        }
        hasMarks_ = true;
    }

    const Flite& flite_;
    const std::function<bool(const Speech& piece)>& hear_;
    RateHalver halver_;
    bool hasMarks_ = false;
    std::vector<size_t> starts_;
    std::vector<int> visemes_;
    size_t marked_ = 0;
    /// Flite's samples that have been taken, and the samples at 8 kHz that have been handed on.
    size_t taken_ = 0;
    size_t given_ = 0;
    bool isEnded_ = false;
    bool isStopped_ = false;
    std::exception_ptr failure_;
};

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

void Synthesizer::Synthesize(const std::string& phrase, const std::function<bool(const Speech& piece)>& hear) const {
    if (std::ranges::all_of(phrase, [](char character) { return character == ' '; }))
        return;

    const Flite& flite = TheFlite();
    const std::unique_ptr<cst_utterance, decltype(flite.deleteUtterance)> utterance(flite.newUtterance(),
                                                                                    flite.deleteUtterance);
    if (!utterance)
        throw std::runtime_error("Flite cannot synthesize the text");
    flite.setText(utterance.get(), phrase.c_str());
    flite.initialize(utterance.get(), voice_);

    // The voice is shared, so the callback belongs to the utterance, which frees it.
    Stream stream(flite, hear);
    cst_audio_streaming_info* info = flite.newStreamingInfo();
    info->asc = &Stream::OnAudio;
    info->userdata = &stream;
    flite.setFeature(utterance->features, "streaming_info", flite.streamingInfoValue(info));
    flite.synthesize(utterance.get());
    stream.Finish(*utterance);
}

Speech Synthesizer::Synthesize(const std::string& phrase) const {
    Speech whole;
    Synthesize(phrase, [&](const Speech& piece) {
        for (const Speech::Mark& mark : piece.marks)
            whole.marks.push_back({whole.samples.size() + mark.position, mark.viseme});
        whole.samples.insert(whole.samples.end(), piece.samples.begin(), piece.samples.end());
        return true;
    });
    return whole;
}

}  // namespace zelmo::platform

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cst_voice_struct;

namespace zelmo::platform {

/// A synthesized phrase or a piece of one: 8 kHz mono samples, and the sample of these at which each mouth shape
/// begins.
struct Speech {
    struct Mark {
        size_t position;
        int viseme;
    };

    static constexpr int kSampleRate = 8000;

    std::vector<int16_t> samples;
    std::vector<Mark> marks;
};

/// One of Flite's voices; any number of threads may speak with it at once. Flite and each voice are loaded on first
/// use and then stay: linking them would cost every host 6 MB of memory, most of it relocated tables.
class Synthesizer {
public:
    /// The first is the default, being the clearest on a telephone line.
    static constexpr std::array<const char*, 5> kVoiceNames = {"rms", "slt", "awb", "kal", "kal16"};

    static bool IsInstalled();
    /// Nothing when the name is not one of kVoiceNames, or that voice is not installed.
    static std::optional<Synthesizer> Load(std::string_view voiceName);

    /// Hands the phrase's audio to `hear` in pieces of 20 to 40 ms as Flite makes them, and ends the phrase where
    /// `hear` returns false. The phrase must be short and printable ASCII; see SpokenText. Throws when Flite
    /// fails, and what `hear` throws.
    void Synthesize(const std::string& phrase, const std::function<bool(const Speech& piece)>& hear) const;
    /// The whole phrase at once.
    Speech Synthesize(const std::string& phrase) const;

private:
    explicit Synthesizer(cst_voice_struct* voice) : voice_(voice) {}

    cst_voice_struct* voice_;
};

}  // namespace zelmo::platform

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zelmo {

/// One recognizer instance of Lyrec.DLL, which a host may replace with an engine of its own. The library is loaded
/// from the folder of the gateway library with the first instance and never unloaded. One thread at a time may use an
/// instance.
class SpeechEngine {
public:
    /// Raises when the library cannot be loaded, or the parameter is too long or refused.
    explicit SpeechEngine(const std::string& parameter);
    SpeechEngine(const SpeechEngine&) = delete;
    ~SpeechEngine();

    int32_t Handle() const { return handle_; }

    struct Result {
        bool processed;
        std::optional<std::string> command;
    };
    Result Process(std::span<const uint8_t> alaw);

private:
    struct EntryPoints;

    static const EntryPoints& Load();

    const EntryPoints& library_;
    int32_t handle_ = 0;
};

}  // namespace zelmo

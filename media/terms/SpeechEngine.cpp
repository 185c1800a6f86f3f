#include "media/terms/SpeechEngine.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "common/Exception.h"
#include "platform/Library.h"
#include "services/Log.h"

namespace zelmo {
namespace {

/// Holds the engine parameter or a result, with its terminating zero.
using TextBuffer = std::array<char, 32>;

}  // namespace

struct SpeechEngine::EntryPoints {
    uint8_t (*create)(int32_t* handle, char* parameter, int32_t reserved);
    void (*destroy)(int32_t handle);
    uint8_t (*processWavePcma)(int32_t handle, const uint8_t* alaw, int32_t size, char* result, int32_t resultSize);
};

const SpeechEngine::EntryPoints& SpeechEngine::Load() {
    static std::mutex mutex;
    static std::optional<EntryPoints> loaded;
    const std::lock_guard lock(mutex);
    if (loaded)
        return *loaded;

    Log(LogModule::General, LogLevel::Debug, nullptr, "loading Lyrec.DLL...");
    platform::Library library = platform::Library::LoadFrom(platform::ModuleFolder(), "Lyrec.DLL");
    if (!library.IsLoaded())
        Throw("cannot load library \"Lyrec.DLL\"");
    EntryPoints found{};
    if (!library.Find("Create", found.create) || !library.Find("Destroy", found.destroy) ||
        !library.Find("ProcessWavePCMA", found.processWavePcma))
        Throw("cannot load library \"Lyrec.DLL\": GetProcAddress() failed");
    library.Pin();
    Log(LogModule::General, LogLevel::Debug, nullptr, "loaded Lyrec.DLL");
    return loaded.emplace(found);
}

SpeechEngine::SpeechEngine(const std::string& parameter) : library_(Load()) {
    TextBuffer buffer{};
    if (parameter.size() >= buffer.size())
        ThrowException("cannot create speech recognizer: engine parameter is longer than %zu bytes", buffer.size() - 1);
    std::ranges::copy(parameter, buffer.begin());
    if (!library_.create(&handle_, buffer.data(), 0))
        Throw("cannot create speech recognizer");
}

SpeechEngine::~SpeechEngine() {
    library_.destroy(handle_);
}

SpeechEngine::Result SpeechEngine::Process(std::span<const uint8_t> alaw) {
    TextBuffer text{};
    if (!library_.processWavePcma(handle_, alaw.data(), static_cast<int32_t>(alaw.size()), text.data(), text.size()))
        return {false, std::nullopt};
    if (text.front() == '\0')
        return {true, std::nullopt};
    const auto end = std::ranges::find_if(text, [](char character) { return character == '\0' || character == '\r'; });
    return {true, std::string(text.begin(), end)};
}

}  // namespace zelmo

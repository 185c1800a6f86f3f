// Text-to-speech players and recognizers for tests.
#pragma once

#include "tests/host/Terms.h"

namespace zelmo::test {

class RecognizerEvents : public Implements<ISpeechRecognizerEventHandler> {
public:
    std::vector<std::string> Commands();

    /// Runs before the command is kept. Set it before the recognizer is made.
    std::function<void()> onCommand;

    HRESULT OnRecognizedCommand(BSTR command) override;

private:
    std::mutex mutex_;
    std::vector<std::string> commands_;
};

/// The test host has the gateway linked in, which therefore does not lie beside the plug-in. Once loaded, the plug-in
/// is found by its name alone.
void PreloadSpeechEngine();

/// These throw when the gateway refuses.
ComPtr<ILocalMediaTerm> MakeTtsPlayer(TestHost& host, const std::string& text, IPlayerEventHandler& events,
                                      const char* voice = nullptr);
ComPtr<ILocalMediaTerm> MakeRecognizer(TestHost& host, const std::string& commands, RecognizerEvents& events);

}  // namespace zelmo::test

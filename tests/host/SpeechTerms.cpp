#include "tests/host/SpeechTerms.h"

#include <dlfcn.h>

namespace zelmo::test {

std::vector<std::string> RecognizerEvents::Commands() {
    const std::lock_guard lock(mutex_);
    return commands_;
}

HRESULT RecognizerEvents::OnRecognizedCommand(BSTR command) {
    if (onCommand)
        onCommand();
    const std::lock_guard lock(mutex_);
    commands_.push_back(WideToAnsi(command));
    return S_OK;
}

void PreloadSpeechEngine() {
    Require(dlopen(ZELMO_LIBRARY_DIR "/Lyrec.DLL", RTLD_NOW) ? S_OK : E_FAIL, "loading Lyrec.DLL");
}

ComPtr<ILocalMediaTerm> MakeTtsPlayer(TestHost& host, const std::string& text, IPlayerEventHandler& events,
                                      const char* voice) {
    ComPtr<ILocalMediaTerm> term;
    Require(host->CreateLocalTtsPlayer(Bstr("speaker"), nullptr, Bstr(text), voice ? Bstr(voice) : Bstr(), &events,
                                       term.Put()),
            "CreateLocalTtsPlayer");
    return term;
}

ComPtr<ILocalMediaTerm> MakeRecognizer(TestHost& host, const std::string& commands, RecognizerEvents& events) {
    ComPtr<ILocalMediaTerm> term;
    Require(
        host->CreateLocalSpeechRecognizer(Bstr("listener"), nullptr, Bstr(commands), Bstr("menu"), &events, term.Put()),
        "CreateLocalSpeechRecognizer");
    return term;
}

}  // namespace zelmo::test

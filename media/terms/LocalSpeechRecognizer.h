#pragma once

#include <memory>

#include "media/engine/TermObject.h"
#include "media/terms/SpeechEngine.h"

namespace zelmo {

/// The term that listens: it hands its frames to the speech engine and reports recognized commands to the host, from
/// the media thread.
class LocalSpeechRecognizer final : public TermObject<> {
public:
    /// An active recognizer; the handler may be null. Raises as SpeechEngine does.
    static ComPtr<LocalSpeechRecognizer> Create(std::string name, const std::string& engineParameter,
                                                const std::string& description, ISpeechRecognizerEventHandler* handler);

    bool PutFrame(const MediaFrame& frame) override;

private:
    LocalSpeechRecognizer(std::string name, const std::string& engineParameter, ISpeechRecognizerEventHandler* handler);
    ~LocalSpeechRecognizer() override;

    void DestroyInternal() override;

    /// Ended on a worker, since the engine may finish the utterance that it is decoding first.
    std::unique_ptr<SpeechEngine> engine_;
    /// Guarded by the resources lock.
    ComPtr<ISpeechRecognizerEventHandler> handler_;
};

}  // namespace zelmo

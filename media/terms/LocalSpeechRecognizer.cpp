#include "media/terms/LocalSpeechRecognizer.h"

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/Resources.h"

namespace zelmo {

ComPtr<LocalSpeechRecognizer> LocalSpeechRecognizer::Create(std::string name, const std::string& engineParameter,
                                                            const std::string& description,
                                                            ISpeechRecognizerEventHandler* handler) {
    auto recognizer =
        ComPtr<LocalSpeechRecognizer>::Adopt(new LocalSpeechRecognizer(std::move(name), engineParameter, handler));
    Log(LogModule::General, LogLevel::Info, nullptr, "created speech recognizer %s (%s)", recognizer->Name().c_str(),
        description.c_str());
    recognizer->ActivateOrChangeMediaFlow(false, PayloadType::Pcma);
    return recognizer;
}

LocalSpeechRecognizer::LocalSpeechRecognizer(std::string name, const std::string& engineParameter,
                                             ISpeechRecognizerEventHandler* handler)
    : TermObject("LocalSpeechRecognizer", std::move(name)), engine_(engineParameter), handler_(handler) {}

LocalSpeechRecognizer::~LocalSpeechRecognizer() {
    engine_.reset();
    Log(LogModule::General, LogLevel::Info, nullptr, "destroyed speech recognizer %s", Name().c_str());
}

bool LocalSpeechRecognizer::PutFrame(const MediaFrame& frame) {
    mediaThreads.Report();
    if (frame.payloadType != PayloadType::Pcma) {
        ThrowException("speech recognizer %s cannot process media frames with PT = %i", Name().c_str(),
                       frame.payloadType);
    }
    const auto [processed, command] = engine_->Process(frame.data);
    if (!processed) {
        ThrowException("error in speech recognizer %s (ID = %i): cannot process PCMA frame", Name().c_str(),
                       engine_->Handle());
    }
    if (command) {
        Log(LogModule::General, LogLevel::Info, nullptr, "speech recognizer %s recognized command '%s'", Name().c_str(),
            command->c_str());
        if (handler_)
            handler_->OnRecognizedCommand(Bstr(*command));
    }
    return true;
}

void LocalSpeechRecognizer::DestroyInternal() {
    TraceDestroy();
    // Released after the lock, since that runs the host's code.
    ComPtr<ISpeechRecognizerEventHandler> handler;
    const WriteAccess access("LocalSpeechRecognizer::Destroy");
    StopMediaFlow();
    handler = std::move(handler_);
}

}  // namespace zelmo

#include "media/terms/LocalSpeechRecognizer.h"

#include "common/TaskProcessor.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

/// Ends an engine instance. The task pool releases what it has not run when it stops, which ends the instance on the
/// thread of the gateway's Destroy: so that waits for every instance to end.
class EngineEnd final : public ProcessorTask {
public:
    explicit EngineEnd(std::unique_ptr<SpeechEngine> engine)
        : ProcessorTask("LocalSpeechRecognizer::EngineEnd"), engine_(std::move(engine)) {}

    void Process() override { engine_.reset(); }

private:
    std::unique_ptr<SpeechEngine> engine_;
};

}  // namespace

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
    : TermObject("LocalSpeechRecognizer", std::move(name)),
      engine_(std::make_unique<SpeechEngine>(engineParameter)),
      handler_(handler) {}

LocalSpeechRecognizer::~LocalSpeechRecognizer() {
    // Without the pool, as after the gateway's Destroy, or without memory, it ends here.
    if (const auto pool = Services().taskProcessor.Get()) {
        try {
            const auto end = ComPtr<ProcessorTask>::Adopt(new EngineEnd(std::move(engine_)));
            std::ignore = Attempt([&] { pool->Enqueue(end); });
        } catch (const std::bad_alloc&) {
        }
    }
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

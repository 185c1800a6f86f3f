// The gateway's factories of local terms.
#include "gateway/MediaGateway.h"
#include "media/terms/DelayChannel.h"
#include "media/terms/EchoChannelTester.h"
#include "media/terms/LocalPlayer.h"
#include "media/terms/LocalRecorder.h"
#include "media/terms/LocalSpeechRecognizer.h"
#include "media/terms/TtsPlayer.h"
#include "services/Log.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

template <class Channel, class... Arguments>
ComPtr<Channel> StartTestChannel(Arguments&&... arguments) {
    auto channel = MakeCom<Channel>(std::forward<Arguments>(arguments)...);
    channel->ActivateOrChangeMediaFlow(false, PayloadType::Pcma);
    return channel;
}

}  // namespace

HRESULT MediaGateway::CreateLocalPlayer(BSTR name, void*, BSTR path, long payloadType, long repeatCount,
                                        IPlayerEventHandler* handler, ILocalMediaTerm** term) {
    return Factory("MediaGateway::CreateLocalPlayer", term, [&](const char* method) {
        const std::string termName = RequireText(name, "name", method);
        const std::string filePath = RequireText(path, "path", method);
        RequireArgument(handler, "handler", method);
        Trace(nullptr, ">> MediaGateway::CreateLocalPlayer(%s, %s) payloadType = %li, repeatCount = %li",
              termName.c_str(), filePath.c_str(), payloadType, repeatCount);
        const PayloadInfo& payload = GetPayloadInfo(payloadType);
        auto player = MakeCom<LocalPlayer>(termName, static_cast<uint32_t>(repeatCount), *handler);
        player->PlayFile(filePath, payload.payloadType);
        return player;
    });
}

HRESULT MediaGateway::CreateLocalMemoryPlayer(BSTR name, void*, SAFEARRAY* wavFileData, BSTR fileName, long repeatCount,
                                              IPlayerEventHandler* handler, ILocalMediaTerm** term) {
    return Factory("MediaGateway::CreateLocalMemoryPlayer", term, [&](const char* method) {
        const std::string termName = RequireText(name, "name", method);
        const std::string imageName = RequireText(fileName, "fileName", method);
        RequireArgument(handler, "handler", method);
        Trace(nullptr, ">> CreateLocalMemoryPlayer(%s, %s)", termName.c_str(), imageName.c_str());
        auto player = MakeCom<LocalPlayer>(termName, static_cast<uint32_t>(repeatCount), *handler);
        player->PlayMemory(wavFileData, imageName);
        return player;
    });
}

HRESULT MediaGateway::CreateLocalRecorderWAVPCMA(BSTR name, void*, BSTR path, ILocalMediaTerm** term) {
    return Factory("MediaGateway::CreateLocalRecorderWAVPCMA", term, [&](const char* method) {
        const std::string termName = RequireText(name, "name", method);
        const std::string filePath = RequireText(path, "path", method);
        const ScopedDelay delay(DelayLog(), "MediaGateway::CreateLocalRecorderWAVPCMAInternal", termName.c_str(),
                                "creating recorder", 10, 30);
        Trace(nullptr, ">> MediaGateway::CreateLocalRecorderWAVPCMA(%s, %s)", termName.c_str(), filePath.c_str());
        auto recorder = MakeCom<LocalRecorder>(termName);
        recorder->Open(filePath);
        return recorder;
    });
}

HRESULT MediaGateway::CreateLocalTtsPlayer(BSTR name, void*, BSTR text, BSTR voice, IPlayerEventHandler* handler,
                                           ILocalMediaTerm** term) {
    return Factory("MediaGateway::CreateLocalTtsPlayer", term, [&](const char* method) {
        const std::string termName = RequireText(name, "name", method);
        RequireArgument(handler, "handler", method);
        const std::string voiceName = WideToAnsi(voice);
        Trace(nullptr, ">> MediaGateway::CreateLocalTtsPlayer(%s, '%s', '%s')", termName.c_str(),
              WideToAnsi(text).c_str(), voiceName.c_str());
        auto player = MakeCom<TtsPlayer>(termName);
        player->Create(text ? text : u"", voiceName, *handler);
        return player;
    });
}

HRESULT MediaGateway::CreateLocalSpeechRecognizer(BSTR name, void*, BSTR engineParameter, BSTR description,
                                                  ISpeechRecognizerEventHandler* handler, ILocalMediaTerm** term) {
    const auto make = [&](const char* method) {
        return LocalSpeechRecognizer::Create(RequireText(name, "name", method), WideToAnsi(engineParameter),
                                             WideToAnsi(description), handler);
    };
    return Factory("MediaGateway::CreateLocalSpeechRecognizer", term, make, "_Internal");
}

HRESULT MediaGateway::CreateEchoChannelTester(BSTR name, long bufferLength, float smoothing,
                                              IEchoChannelTester** tester) {
    const auto make = [&](const char* method) {
        const std::string termName = RequireText(name, "name", method);
        Trace(nullptr, ">> MediaGateway::CreateEchoChannelTester(%s) bufferLength = %li", termName.c_str(),
              bufferLength);
        return StartTestChannel<EchoChannelTester>(bufferLength, smoothing, termName);
    };
    return Factory("MediaGateway::CreateEchoChannelTester", tester, make, "_Internal");
}

HRESULT MediaGateway::CreateDelayChannel(BSTR name, IDelayChannel** channel) {
    const auto make = [&](const char* method) {
        const std::string termName = RequireText(name, "name", method);
        Trace(nullptr, ">> CreateDelayChannel(%s)", termName.c_str());
        return StartTestChannel<DelayChannel>(termName);
    };
    return Factory("MediaGateway::CreateDelayChannel", channel, make, "_Internal");
}

}  // namespace zelmo

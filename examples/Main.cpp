// A small host, to be read in order: Host.h, Call.h, then this file.
//
//     zelmo-demo [--listen] FILE.wav
//
// It is an answering machine: it picks up, speaks a prompt, sends a digit, records the caller and hangs up. With
// --listen the caller is your softphone. Without, the gateway calls itself and plays a parrot, so that the recording
// holds the prompt after its way through the call and back.
#include <arpa/inet.h>
#include <ifaddrs.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Call.h"

namespace {

constexpr const char* kPrompt = "Hello. This is the media gateway. Please say something.";
constexpr const char* kDigit = "5";

// Step 3: move audio. Every source and sink is a term, and a connection lets one term hear another.

/// A term is destroyed before it is released.
struct Term : ComPtr<ILocalMediaTerm> {
    ~Term() {
        if (Get())
            Get()->Destroy();
    }
};

void Connect(const ComPtr<ILocalMediaTerm>& source, const ComPtr<ILocalMediaTerm>& listener) {
    Check(source->CreateConnection(listener.Get(), Connection::Rx), "connect two terms");
}

/// Its methods come on other threads.
class PromptEvents : public Implements<IPlayerEventHandler> {
public:
    std::atomic<bool> finished{false};

    HRESULT OnEndOfFile() override {
        finished = true;
        return S_OK;
    }

    HRESULT OnError(BSTR) override { return S_OK; }  // The log has it too.
    HRESULT OnTtsNotification(BSTR) override { return S_OK; }
};

void RunAnsweringMachine(const Host& host, Call& call, const std::string& path, std::chrono::seconds timeToSpeak) {
    Term recorder;
    Check(host.gateway->CreateLocalRecorderWAVPCMA(Bstr("recorder"), nullptr, Bstr(path), recorder.Put()), "record");
    Connect(call.Audio(), recorder);
    call.Say("recording");

    // CreateLocalPlayer would play a WAV file in the same way.
    const auto prompt = MakeCom<PromptEvents>();
    Term player;
    Check(
        host.gateway->CreateLocalTtsPlayer(Bstr("prompt"), nullptr, Bstr(kPrompt), nullptr, prompt.Get(), player.Put()),
        "speak");
    Connect(player, call.Audio());
    call.Say(std::string("playing \"") + kPrompt + "\"");
    if (!host.WaitUntil([&] { return prompt->finished || call.HasEnded(); }, 30s))
        throw std::runtime_error("the prompt was not played");

    // The voice reports its end a little early, and a digit takes the place of the audio.
    const auto callerHasLeft = [&] { return call.HasEnded(); };
    if (host.WaitUntil(callerHasLeft, 1s))
        return;
    VARIANT_BOOL takesDigits = VARIANT_FALSE;
    call.Rtp().get_CanSendDTMFWithRFC2833(&takesDigits);
    if (takesDigits) {
        call.Say(std::string("sending the digit ") + kDigit);
        Check(call.Rtp().SendRFC2833Digit(Bstr(kDigit)), "send a digit");
    }

    if (host.WaitUntil(callerHasLeft, timeToSpeak))
        return;
    call.HangUp();
    host.WaitUntil(callerHasLeft);
}

// Step 4: put it together.

/// Closes its call on every way out.
struct Line : ComPtr<Call> {
    Line(const Host& host, const char* name) : ComPtr(MakeCom<Call>(host, name)) {}
    ~Line() { Get()->Close(); }
};

void AwaitConnection(const Host& host, const Call& call) {
    host.WaitUntil([&] { return call.IsUp() || call.HasEnded(); });
    if (!call.IsUp())
        throw std::runtime_error("the call was not connected");
}

/// The addresses at which the gateway can be called. It does not use 127.0.0.1.
std::vector<std::string> LocalAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* interfaces = nullptr;
    getifaddrs(&interfaces);
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
            addresses.emplace_back(inet_ntoa(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr));
    }
    freeifaddrs(interfaces);
    std::erase(addresses, "127.0.0.1");
    return addresses;
}

void AnswerSoftphone(const Host& host, Call& callee, const std::string& path) {
    for (const std::string& address : LocalAddresses())
        callee.Say("waiting for a call to " + Call::UriAt(address));
    if (!host.WaitUntil([&] { return callee.HasBegun(); }, 1h))
        throw std::runtime_error("nobody called");
    AwaitConnection(host, callee);
    RunAnsweringMachine(host, callee, path, 5s);
}

void CallItself(const Host& host, Call& callee, const std::string& path) {
    const Line caller(host, "caller");
    caller->Dial(LocalAddresses().at(0));
    AwaitConnection(host, *caller);
    AwaitConnection(host, callee);

    // A delay channel plays back what it hears.
    ComPtr<IDelayChannel> channel;
    Check(host.gateway->CreateDelayChannel(Bstr("parrot"), channel.Put()), "make a delay channel");
    const Term parrot{channel.As<ILocalMediaTerm>()};
    channel->put_delay(100);
    Connect(caller->Audio(), parrot);
    Connect(parrot, caller->Audio());

    RunAnsweringMachine(host, callee, path, 1s);
    if (!host.WaitUntil([&] { return caller->HasEnded() && caller->HasReceivedDigit(); }))
        throw std::runtime_error("the caller missed the digit or the end of the call");
}

void RunDemo(bool listen, const std::string& path) {
    const Host host;
    const Line callee(host, "callee");
    host.events->onIncomingCall = [&](ISIPUserAgent* agent, const std::string& from) -> ComPtr<ISIPUAManager> {
        if (callee->HasBegun())
            return nullptr;
        callee->Take(agent, from);
        return callee.Get();
    };
    if (listen)
        AnswerSoftphone(host, *callee, path);
    else
        CallItself(host, *callee, path);
}

}  // namespace

int main(int argc, char** argv) {
    const bool listen = argc > 1 && std::string(argv[1]) == "--listen";
    if (argc != (listen ? 3 : 2) || argv[argc - 1][0] == '-') {
        std::fprintf(stderr, "usage: %s [--listen] FILE.wav\n", argv[0]);
        return 2;
    }
    try {
        const std::string path = std::filesystem::absolute(argv[argc - 1]);
        RunDemo(listen, path);
        std::printf("The recording is %s (%ju bytes).\n", path.c_str(), std::filesystem::file_size(path));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// Terms for tests, and audio in the forms that they take and give.
#pragma once

#include "media/engine/TermObject.h"
#include "tests/host/TestHost.h"
#include "tests/support/Speech.h"

namespace zelmo::test {

/// Whole frames of the payload type, end to end; a rest of less than a frame is dropped.
Bytes Encode(int payloadType, PcmView pcm);
Pcm Decode(int payloadType, std::span<const uint8_t> frames);
/// A WAV file around frames of the payload type.
Bytes WavOf(int payloadType, std::span<const uint8_t> frames);

/// The file's data; throws unless it is a complete A-law file.
Bytes ReadRecording(const std::string& path);
/// The same, once the recorder queue has closed the file.
Bytes ReadRecording(TestHost& host, const std::string& path);

class PlayerEvents : public Implements<IPlayerEventHandler> {
public:
    std::vector<std::string> Errors();
    std::vector<std::string> Notifications();

    std::atomic<int> endsOfFile{0};
    /// Runs before the count goes up. Set it before the player is made.
    std::function<void()> onEndOfFile;

    HRESULT OnEndOfFile() override;
    HRESULT OnError(BSTR text) override;
    HRESULT OnTtsNotification(BSTR xml) override;

private:
    std::mutex mutex_;
    std::vector<std::string> errors_;
    std::vector<std::string> notifications_;
};

/// These throw when the gateway refuses.
ComPtr<ILocalMediaTerm> MakePlayer(TestHost& host, const std::string& path, int payloadType, PlayerEvents& events,
                                   long repeatCount = 1);
ComPtr<ILocalMediaTerm> MakeMemoryPlayer(TestHost& host, std::span<const uint8_t> aLaw, PlayerEvents& events,
                                         long repeatCount = 1);
ComPtr<ILocalMediaTerm> MakeRecorder(TestHost& host, const std::string& path);

template <class From, class To>
void Connect(const ComPtr<From>& from, const ComPtr<To>& to, VARIANT_BOOL kind = Connection::Rx) {
    Require(from.template As<ILocalMediaTerm>()->CreateConnection(to.template As<ILocalMediaTerm>().Get(), kind),
            "CreateConnection");
}

/// Destroys and releases each term, as a host should.
template <class... Terms>
void Finish(ComPtr<Terms>&... terms) {
    (Require(std::exchange(terms, nullptr).template As<ILocalMediaTerm>()->Destroy(), "Destroy"), ...);
}

/// A term of any payload type whose outside world is the test: it receives the given frames and keeps what it sends.
class ProbeTerm final : public TermObject<> {
public:
    /// The term is active unless `activate` is false.
    static ComPtr<ProbeTerm> Make(const std::string& name, int payloadType, Bytes incoming = {}, bool activate = true);

    ProbeTerm(const std::string& name, int payloadType, Bytes incoming);

    Bytes Sent();
    /// For a test that ticks by hand.
    void Receive(int payloadType, Bytes incoming);

    /// Runs at the start of every GetFrame. Set it while no tick can run.
    std::function<void()> onGetFrame;

    bool GetFrame(MediaFrame& frame) override;
    bool PutFrame(const MediaFrame& frame) override;

private:
    void OnFinalRelease() override { StopMediaFlow(); }

    int payloadType_;
    Bytes incoming_;
    size_t position_ = 0;
    std::mutex mutex_;
    Bytes sent_;
};

}  // namespace zelmo::test

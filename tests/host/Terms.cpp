#include "tests/host/Terms.h"

#include <cstring>
#include <stdexcept>

#include "common/WavHeader.h"
#include "interfaces/AudioConvertor.h"

namespace zelmo::test {

Bytes Encode(int payloadType, PcmView pcm) {
    int frameSamples = 0;
    AudioEncoder* encoder = CreateEncoder(payloadType, &frameSamples);
    Bytes frames;
    for (; pcm.size() >= static_cast<size_t>(frameSamples); pcm = pcm.subspan(frameSamples)) {
        uint8_t frame[kMaxFrameBytes];
        unsigned size = sizeof frame;
        EncodeFrom8kHzPCM(encoder, pcm.data(), frame, &size);
        frames.insert(frames.end(), frame, frame + size);
    }
    DestroyEncoder(encoder);
    return frames;
}

Pcm Decode(int payloadType, std::span<const uint8_t> frames) {
    int frameSamples = 0;
    AudioDecoder* decoder = CreateDecoder(payloadType, &frameSamples);
    Pcm pcm;
    while (!frames.empty()) {
        const size_t size = std::min<size_t>(GetEncodedFrameSize(payloadType, frames[0]), frames.size());
        pcm.resize(pcm.size() + frameSamples);
        DecodeTo8kHzPCM(decoder, frames.data(), size, &pcm[pcm.size() - frameSamples]);
        frames = frames.subspan(size);
    }
    DestroyDecoder(decoder);
    return pcm;
}

Bytes WavOf(int payloadType, std::span<const uint8_t> frames) {
    const std::map<int, WavFormat> formats{{PayloadType::Pcma, kALawFormat},
                                           {PayloadType::Pcmu, kMuLawFormat},
                                           {PayloadType::G723, {WavTag::G723, 1, 8000, 800, 24, 0}},
                                           {PayloadType::G729, {WavTag::G729, 1, 8000, 1000, 10, 0}}};
    const TemporaryFolder folder;
    auto file = platform::File::OpenForWriting(folder / "image.wav");
    WriteWavHeader(file, formats.at(payloadType));
    PatchWavSizes(file.Write(frames.data(), frames.size()), file);
    return ReadFile(folder / "image.wav");
}

Bytes ReadRecording(TestHost& host, const std::string& path) {
    if (!host.log->WaitFor("closed file '" + path + "'. "))
        throw std::runtime_error(path + " was not closed");
    return ReadRecording(path);
}

Bytes ReadRecording(const std::string& path) {
    const Bytes image = ReadFile(platform::NativePath(path));
    const auto wav = ParseWavImage(image);
    if (!wav || wav->format != kALawFormat || wav->data.size() + 44 != image.size())
        throw std::runtime_error(path + " is no complete A-law file");
    return {wav->data.begin(), wav->data.end()};
}

std::vector<std::string> PlayerEvents::Errors() {
    const std::lock_guard lock(mutex_);
    return errors_;
}

std::vector<std::string> PlayerEvents::Notifications() {
    const std::lock_guard lock(mutex_);
    return notifications_;
}

HRESULT PlayerEvents::OnEndOfFile() {
    if (onEndOfFile)
        onEndOfFile();
    ++endsOfFile;
    return S_OK;
}

HRESULT PlayerEvents::OnError(BSTR text) {
    const std::lock_guard lock(mutex_);
    errors_.push_back(WideToAnsi(text));
    return S_OK;
}

HRESULT PlayerEvents::OnTtsNotification(BSTR xml) {
    const std::lock_guard lock(mutex_);
    notifications_.push_back(WideToAnsi(xml));
    return S_OK;
}

ComPtr<ILocalMediaTerm> MakePlayer(TestHost& host, const std::string& path, int payloadType, PlayerEvents& events,
                                   long repeatCount) {
    ComPtr<ILocalMediaTerm> term;
    Require(host->CreateLocalPlayer(Bstr("player"), nullptr, Bstr(path), payloadType, repeatCount, &events, term.Put()),
            "CreateLocalPlayer");
    return term;
}

ComPtr<ILocalMediaTerm> MakeMemoryPlayer(TestHost& host, std::span<const uint8_t> aLaw, PlayerEvents& events,
                                         long repeatCount) {
    const Bytes image = WavOf(PayloadType::Pcma, aLaw);
    SAFEARRAY array = ByteArray(image.data(), image.size());
    ComPtr<ILocalMediaTerm> term;
    Require(
        host->CreateLocalMemoryPlayer(Bstr("player"), nullptr, &array, Bstr("image"), repeatCount, &events, term.Put()),
        "CreateLocalMemoryPlayer");
    return term;
}

ComPtr<ILocalMediaTerm> MakeRecorder(TestHost& host, const std::string& path) {
    ComPtr<ILocalMediaTerm> term;
    Require(host->CreateLocalRecorderWAVPCMA(Bstr("recorder"), nullptr, Bstr(path), term.Put()),
            "CreateLocalRecorderWAVPCMA");
    return term;
}

ComPtr<ProbeTerm> ProbeTerm::Make(const std::string& name, int payloadType, Bytes incoming, bool activate) {
    auto term = MakeCom<ProbeTerm>(name, payloadType, std::move(incoming));
    if (activate)
        term->ActivateOrChangeMediaFlow(false, payloadType);
    return term;
}

ProbeTerm::ProbeTerm(const std::string& name, int payloadType, Bytes incoming)
    : TermObject("ProbeTerm", name), payloadType_(payloadType), incoming_(std::move(incoming)) {
    // Room enough that a test of the tick's allocations sees none of ours.
    sent_.reserve(1 << 16);
}

Bytes ProbeTerm::Sent() {
    const std::lock_guard lock(mutex_);
    return sent_;
}

void ProbeTerm::Receive(int payloadType, Bytes incoming) {
    payloadType_ = payloadType;
    incoming_ = std::move(incoming);
    position_ = 0;
}

bool ProbeTerm::GetFrame(MediaFrame& frame) {
    if (onGetFrame)
        onGetFrame();
    const auto rest = std::span(incoming_).subspan(position_);
    if (rest.empty())
        return false;
    frame = {rest.first(std::min<size_t>(GetEncodedFrameSize(payloadType_, rest[0]), rest.size())), payloadType_};
    position_ += frame.data.size();
    return true;
}

bool ProbeTerm::PutFrame(const MediaFrame& frame) {
    const std::lock_guard lock(mutex_);
    sent_.insert(sent_.end(), frame.data.begin(), frame.data.end());
    return true;
}

}  // namespace zelmo::test

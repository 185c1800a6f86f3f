#include "media/terms/LocalPlayer.h"

#include "common/DelayMeasure.h"
#include "common/Format.h"
#include "media/terms/PlayerFileTasks.h"
#include "media/terms/PlayerFormat.h"
#include "services/Log.h"

namespace zelmo {
namespace {

std::span<const uint8_t> BytesOf(const SAFEARRAY* array) {
    const bool isByteVector = array && array->cDims == 1 && array->cbElements == 1;
    CheckHResult(isByteVector ? S_OK : E_INVALIDARG, "SafeArrayGetLBound(wavFileData, 1, &lBound)");
    const bool hasUpperBound = int64_t{array->lLbound} + array->cElements - 1 <= INT32_MAX;
    CheckHResult(hasUpperBound ? S_OK : E_INVALIDARG, "SafeArrayGetUBound(wavFileData, 1, &uBound)");
    CheckHResult(array->pvData || array->cElements == 0 ? S_OK : E_INVALIDARG,
                 "SafeArrayAccessData(wavFileData, (void**)&data)");
    return {static_cast<const uint8_t*>(array->pvData), array->cElements};
}

}  // namespace

LocalPlayer::LocalPlayer(std::string name, uint32_t repeatCount, IPlayerEventHandler& handler)
    : TermObject("LocalPlayer", std::move(name)), handler_(&handler), repeatCount_(repeatCount) {}

LocalPlayer::~LocalPlayer() {
    // Without a pool, or with a full one, the file is closed right here.
    if (const auto pool = Services().taskProcessor.Get(); pool && file_.IsOpen()) {
        PublicMethod("LocalPlayer::dtor", "LocalPlayer::dtor2", [&] {
            pool->Enqueue(
                MakeCom<PlayerCloseFileTask>(std::move(file_), FormatString("%s closed file '%s'", Name(), fileName_)));
        });
    }
}

void LocalPlayer::OnFinalRelease() {
    if (openTask_)
        openTask_->Cancel();
    AssertNotActive();
}

void LocalPlayer::PlayFile(std::string path, int payloadType) {
    CheckInactive();
    payloadType_ = payloadType;
    openTask_ = MakeCom<PlayerOpenFileTask>(*this, std::move(path));
    openTask_->Start();
}

void LocalPlayer::StartFile(platform::File file, std::string fileName, uint32_t dataSize) {
    file_ = std::move(file);
    fileName_ = std::move(fileName);
    dataStart_ = file_.Position();
    dataSize_ = dataSize;
    source_ = Source::File;
    ActivateOrChangeMediaFlow(false, payloadType_);
}

void LocalPlayer::PlayMemory(const SAFEARRAY* wavFileData, std::string fileName) {
    CheckInactive();
    fileName_ = std::move(fileName);
    const std::span<const uint8_t> bytes = BytesOf(wavFileData);
    const auto wav = ParseWavImage(bytes);
    if (!wav || !FitsPayloadType(wav->format, payloadType_)) {
        LogUnfitFile(Name(), fileName_, wav ? "holds " + DescribeWavFormat(wav->format) : ExplainRefusedWavImage(bytes),
                     payloadType_);
        ThrowException("invalid RIFF wav header in media file '%s' to play", fileName_.c_str());
    }
    image_.assign(wav->data.begin(), wav->data.end());
    dataSize_ = image_.size();
    source_ = Source::Image;
    Log(LogModule::General, LogLevel::Info, nullptr, "player %s playing file '%s' from memory", Name().c_str(),
        fileName_.c_str());
    ActivateOrChangeMediaFlow(false, payloadType_);
}

std::string LocalPlayer::GetDescription() const {
    return FormatString("file[%s]", fileName_);
}

bool LocalPlayer::GetFrame(MediaFrame& frame) {
    while (source_ != Source::None) {
        frame = {NextFrame(), payloadType_};
        if (!frame.data.empty())
            return true;
        if (!Rewind())
            End();
    }
    return false;
}

std::span<const uint8_t> LocalPlayer::NextFrame() {
    size_t size = kMaxFrameBytes;
    if (source_ == Source::File) {
        const ScopedDelay delay(DelayLog(), "LocalPlayer::GetFrame", Name().c_str(), "reading audio data from file", 20,
                                20);
        size = ReadFrameFromFile(payloadType_, frameBuffer_, file_);
    }
    if (position_ + size > dataSize_)
        return {};
    const uint8_t* data = source_ == Source::File ? frameBuffer_.data() : image_.data() + position_;
    position_ += size;
    return {data, size};
}

bool LocalPlayer::Rewind() {
    // A pass without a single frame would be repeated within this tick, up to four billion times.
    const bool playedSomething = std::exchange(position_, 0) > 0;
    return playedSomething && ++passes_ < repeatCount_ && (source_ == Source::Image || file_.Seek(dataStart_));
}

void LocalPlayer::End() {
    if (std::exchange(source_, Source::None) == Source::File) {
        const DelayMeasure delay(DelayLog(), "LocalPlayer::GetFrame");
        file_.Close();
        CheckDelay(Name().c_str(), "closing played file on EOF", 20, 20, delay);
        Log(LogModule::General, LogLevel::Info, nullptr, "player %s closed file '%s' on EOF", Name().c_str(),
            fileName_.c_str());
    } else {
        image_ = std::vector<uint8_t>();
        Log(LogModule::General, LogLevel::Info, nullptr, "player %s stopped playing file '%s' from memory on EOF",
            Name().c_str(), fileName_.c_str());
    }
    Trace(nullptr, "<< IPlayerEventHandler::OnEndOfFile() player %s", Name().c_str());
    mediaThreads.Report();
    handler_->OnEndOfFile();
}

}  // namespace zelmo

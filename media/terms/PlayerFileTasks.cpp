#include "media/terms/PlayerFileTasks.h"

#include "common/DelayMeasure.h"
#include "media/terms/PlayerFormat.h"
#include "services/Log.h"

namespace zelmo {

PlayerOpenFileTask::PlayerOpenFileTask(LocalPlayer& player, std::string path)
    : TwoStepTask("PlayerOpenFileTask", "PlayerOpenFileTask::PlayerOpenFileTask", player),
      path_(std::move(path)),
      payloadType_(player.payloadType_),
      playerName_(player.Name()),
      handler_(player.handler_) {}

bool PlayerOpenFileTask::Prepare() {
    const ExceptionPtr failure = Attempt([&] {
        const ScopedDelay delay(DelayLog(), "PlayerOpenFileTask::Process", playerName_.c_str(),
                                "opening file and reading header", 30, 40);
        Open();
        ReadHeader();
    });
    if (failure) {
        file_.Close();
        ReportError(failure->Message());
    }
    return !failure;
}

void PlayerOpenFileTask::HandOver(LocalPlayer& player) {
    player.StartFile(std::move(file_), fileName_, dataSize_);
}

void PlayerOpenFileTask::Open() {
    for (const std::string& name : {path_ + "." + GetPayloadInfo(payloadType_).name, path_, path_ + ".wav"}) {
        file_ = platform::File::OpenForReading(name);
        if (file_.IsOpen()) {
            fileName_ = name;
            Log(LogModule::General, LogLevel::Info, nullptr, "player %s opened file '%s'", playerName_.c_str(),
                name.c_str());
            return;
        }
    }
    ThrowException("cannot open '%s'. last Win32 error = %u", path_.c_str(), platform::LastError());
}

void PlayerOpenFileTask::ReadHeader() {
    const auto header = ReadWavHeader(file_);
    if (!header) {
        found_ = ExplainRefusedWavHeader(file_);
        ThrowException("invalid RIFF wav header in media file '%s' to play", fileName_.c_str());
    }
    if (!FitsPayloadType(header->format, payloadType_)) {
        found_ = "holds " + DescribeWavFormat(header->format);
        ThrowException("cannot play '%s'. invalid format", fileName_.c_str());
    }
    dataSize_ = header->dataSize;
}

void PlayerOpenFileTask::ReportError(const std::string& text) {
    Log(LogModule::General, LogLevel::Warning, nullptr, "player %s %s", playerName_.c_str(), text.c_str());
    if (!found_.empty())
        LogUnfitFile(playerName_, fileName_, found_, payloadType_);
    handler_->OnError(Bstr(text));
}

PlayerCloseFileTask::PlayerCloseFileTask(platform::File file, std::string closingText)
    : ProcessorTask("PlayerCloseFileTask"), file_(std::move(file)), closingText_(std::move(closingText)) {}

void PlayerCloseFileTask::Process() {
    const DelayMeasure delay(DelayLog(), "PlayerCloseFileTask::Process");
    file_.Close();
    CheckDelay(nullptr, "closing played file", 20, 20, delay);
    ErrorLog()->Write(std::move(closingText_), LogLevel::Info);
}

}  // namespace zelmo

#include "services/RecorderFile.h"

#include <utility>

#include "common/DelayMeasure.h"
#include "common/Guard.h"
#include "common/WavHeader.h"
#include "services/Log.h"

namespace zelmo {

void RecorderFile::Execute_Open() {
    platform::CreateFoldersOf(path_);
    const ScopedDelay delay(DelayLog(), "RecorderQueueTask::Execute_Open", recorderName_.c_str(),
                            "opening file to record and writing header", 200, 500);
    file_ = platform::File::OpenForWriting(path_);
    if (!file_.IsOpen()) {
        const std::string reason = platform::LastErrorText();
        Log(LogModule::General, LogLevel::Warning, nullptr, "recorder %s cannot open media file '%s' to record",
            recorderName_.c_str(), path_.c_str());
        Log(LogModule::General, LogLevel::Warning, nullptr, "recorder %s: %s", recorderName_.c_str(), reason.c_str());
        return;
    }
    Log(LogModule::General, LogLevel::Info, nullptr, "recorder %s opened file '%s'", recorderName_.c_str(),
        path_.c_str());
    WriteHeaderIfMissing();
}

void RecorderFile::WriteHeaderIfMissing() {
    if (!hasHeader_)
        WriteWavHeader(file_, kALawFormat);
    hasHeader_ = true;
}

void RecorderFile::Execute_Write(std::span<const uint8_t> frame) {
    if (!file_.IsOpen())
        return;
    const ScopedDelay delay(DelayLog(), "RecorderQueueTask::Execute_Write", recorderName_.c_str(),
                            "writing audio data to file", 500, 1000);
    // A disk that was too full for the header may have room by now, and audio without a header is no WAV file.
    IgnoreFailure([&] { WriteHeaderIfMissing(); });
    const size_t written = hasHeader_ ? file_.Write(frame.data(), frame.size()) : 0;
    bytesWritten_ += written;
    if (written < frame.size() && !std::exchange(writeFailureWarned_, true)) {
        Log(LogModule::General, LogLevel::Warning, nullptr,
            "recorder %s cannot write to file '%s'. last Win32 error = %u", recorderName_.c_str(), path_.c_str(),
            platform::LastError());
    }
}

void RecorderFile::Execute_Close() {
    if (!file_.IsOpen())
        return;
    IgnoreFailure([&] { WriteHeaderIfMissing(); });
    platform::File file = std::move(file_);
    PatchWavSizes(bytesWritten_, file);
    file.Close();
    Log(LogModule::General, LogLevel::Info, nullptr, "recorder %s closed file '%s'. %lu media bytes written",
        recorderName_.c_str(), path_.c_str(), bytesWritten_);
}

void RecorderFile::WarnOfOverflow(int pending) {
    if (!overflowWarned_.exchange(true)) {
        Log(LogModule::General, LogLevel::Warning, nullptr,
            "cannot enqueue write data for recorder %s, file '%s': queue overflow (count = %i)", recorderName_.c_str(),
            path_.c_str(), pending);
    }
}

}  // namespace zelmo

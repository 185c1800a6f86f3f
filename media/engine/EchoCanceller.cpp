/*
 * Runs a stack::EchoSuppressor over a term's frames in strict alternation: a played frame first,
 * then the captured frame that may carry its echo. playbackDue_ holds whose turn it is and is set
 * by both calls, so a surplus or missing call costs one frame and the pair is in step again. The
 * suppressor is made for one frame length, and is replaced when a frame of another length arrives.
 * If recording is switched on in the settings, three WAV files receive the processed frames.
 */
#include "media/engine/EchoCanceller.h"

#include <algorithm>

#include "common/DelayMeasure.h"
#include "common/Format.h"
#include "common/WavHeader.h"
#include "platform/System.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/Payload.h"
#include "services/PublicMethod.h"

namespace zelmo {

/// A PCM file that is written on the media thread, and completed when this goes.
class EchoCanceller::DebugRecorder {
public:
    DebugRecorder(const std::string& prefix, const char* suffix) {
        signalizationThread.Report();
        const ScopedDelay delay(DelayLog(), "EchoCanceller::CreateDebugRecorder", prefix.c_str(),
                                "opening file to record EC and writing header", 30, 40);
        const std::string path = prefix + suffix;
        file_ = platform::File::OpenForWriting(path);
        if (!file_.IsOpen())
            ThrowException("cannot open media file '%s' to record", path.c_str());
        Log(LogModule::General, LogLevel::Info, nullptr, "opened file '%s' to write echo canceller debug recording",
            path.c_str());
        // The data size is not known yet; the destructor patches it in from dataSize_.
        WriteWavHeader(file_, PcmFormat(kSampleRate));
    }

    ~DebugRecorder() {
        // No exception may leave a destructor, so a failure to patch the file ends here.
        CatchException("EchoCanceller::CloseDebugRecorders", [&] { PatchWavSizes(dataSize_, file_); });
    }

    void Write(std::span<const int16_t> frame) { dataSize_ += file_.Write(frame.data(), frame.size_bytes()); }

private:
    platform::File file_;
    uint64_t dataSize_ = 0;
};

namespace {

std::string RecordingPrefix(const std::string& folder, std::string termName) {
    // A caller can influence the name, which must not lead out of the folder.
    std::replace_if(
        termName.begin(), termName.end(), [](char c) { return c == ':' || c == '\\' || c == '/'; }, '_');
    const platform::LocalTime now = platform::GetLocalTime();
    // The date names a subfolder and the time starts the file name: a term A:1 at 09:05:07 gives
    // 09_05_07_A_1.
    return JoinPath(folder, FormatStdString("%u_%02u_%02u\\%02u_%02u_%02u_%s", now.year, now.month, now.day, now.hour,
                                            now.minute, now.second, termName.c_str()));
}

}  // namespace

struct EchoCanceller::DebugRecorders {
    explicit DebugRecorders(const std::string& prefix)
        : capture(prefix, "_capture.wav"), playback(prefix, "_playback.wav"), cancelled(prefix, "_ec.wav") {}

    DebugRecorder capture;
    DebugRecorder playback;
    DebugRecorder cancelled;
};

EchoCanceller::EchoCanceller(const std::string& termName, int samplesPerFrame, int tailMs, int latencyMs)
    : tailMs_(tailMs), latencyMs_(latencyMs) {
    FitFrameLength(samplesPerFrame);
    CreateDebugRecorders(termName);
}

// Stands here because the header only declares DebugRecorders, and unique_ptr needs the whole type
// to delete it.
EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::CreateDebugRecorders(const std::string& termName) {
    // Read once, so a change of the setting reaches only cancellers made later.
    if (Services().GetIntSetting(Setting::EchoCancellerRecording, 0) == 0)
        return;
    const std::string prefix =
        RecordingPrefix(*Services().GetStringSetting(Setting::EchoCancellerFolder, "c:\\debug_media"), termName);
    platform::CreateFoldersOf(prefix);
    recorders_ = std::make_unique<DebugRecorders>(prefix);
}

void EchoCanceller::FitFrameLength(size_t samples) {
    if (samples == samplesPerFrame_)
        return;
    CheckPjStatus(nullptr,
                  stack::EchoSuppressor::Create(kSampleRate, static_cast<int>(samples), tailMs_, latencyMs_, echo_));
    // Noted after the check: if that raises, the old length stays and the next frame tries again.
    samplesPerFrame_ = samples;
}

void EchoCanceller::Playback(std::span<const int16_t> frame) {
    // A frame out of turn is not recorded either, which keeps the recordings in step with each
    // other.
    if (playbackDue_) {
        FitFrameLength(frame.size());
        echo_->Playback(frame);
        if (recorders_)
            recorders_->playback.Write(frame);
    }
    playbackDue_ = false;
}

void EchoCanceller::Capture(std::span<int16_t> frame) {
    if (!playbackDue_) {
        FitFrameLength(frame.size());
        // Must come before the suppressor, which overwrites the frame in place.
        if (recorders_)
            recorders_->capture.Write(frame);
        echo_->Capture(frame);
        if (recorders_)
            recorders_->cancelled.Write(frame);
    }
    playbackDue_ = true;
}

}  // namespace zelmo

#include "media/terms/LocalRecorder.h"

#include "common/Format.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/Resources.h"

namespace zelmo {

void LocalRecorder::Open(std::string path) {
    CheckInactive();
    // Taken first, so that a call from a media callback fails before it empties a file.
    const WriteAccess access("LocalRecorder::Open");
    path_ = std::move(path);
    queue_ = Services().recorderQueue.Require();
    file_ = queue_->EnqueueOpen(path_, Name());
    ActivateOrChangeMediaFlow(false, PayloadType::Pcma);
}

std::string LocalRecorder::GetDescription() const {
    return FormatString("file[%s]", path_);
}

bool LocalRecorder::PutFrame(const MediaFrame& frame) {
    const ScopedDelay delay(DelayLog(), "LocalRecorder::PutFrame", Name().c_str(), "enqueing recorded audio frame", 10,
                            20);
    queue_->EnqueueWrite(file_, frame.data);
    return true;
}

void LocalRecorder::DestroyInternal() {
    TraceDestroy();
    AbortMediaFlow();
}

void LocalRecorder::OnFinalRelease() {
    Trace(nullptr, ">> LocalRecorder::~LocalRecorder(%s)", Name().c_str());
    StopMediaFlow();
    if (file_)
        queue_->EnqueueClose(std::exchange(file_, nullptr));
}

}  // namespace zelmo

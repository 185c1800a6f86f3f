#pragma once

#include "media/engine/TermObject.h"
#include "services/RecorderQueue.h"

namespace zelmo {

/// Records what it hears into an A-law WAV file, through the recorder queue. The file ends with the last Release.
class LocalRecorder final : public TermObject<> {
public:
    explicit LocalRecorder(std::string name) : TermObject("LocalRecorder", std::move(name)) {}

    void Open(std::string path);

    std::string GetDescription() const override;
    bool PutFrame(const MediaFrame& frame) override;

private:
    void DestroyInternal() override;
    void OnFinalRelease() override;

    std::string path_;
    std::shared_ptr<RecorderQueue> queue_;
    RecorderFile* file_ = nullptr;
};

}  // namespace zelmo

#pragma once

#include <random>

#include "media/engine/TermObject.h"
#include "media/terms/EchoCorrelation.h"

namespace zelmo {

/// A test term that sends random impulses and measures, lag by lag, how strongly they come back. The curve is updated
/// once per ring length, off the media thread; the host's calls hold the write lock.
class EchoChannelTester final : public TermObject<IEchoChannelTester> {
public:
    EchoChannelTester(long bufferLengthMs, float smoothing, std::string name);
    ~EchoChannelTester() override { correlation_->Abandon(); }

    HRESULT GetCorrelation(long* address) override;
    HRESULT GetLength(long* length) override;
    HRESULT Reset() override;

    bool PutFrame(const MediaFrame& frame) override;
    bool GetFrame(MediaFrame& frame) override;

private:
    void OnFinalRelease() override { AssertNotActive(); }
    void DestroyInternal() override;

    const std::shared_ptr<EchoCorrelation> correlation_;
    SampleRing sent_;
    SampleRing received_;
    std::minstd_rand random_{std::random_device()()};
    G711Frame frameBuffer_{};
};

}  // namespace zelmo

#pragma once

#include <atomic>
#include <span>
#include <string>

#include "platform/File.h"

namespace zelmo {

/// One A-law recording on the disk. The recorder queue's writer thread executes; producers only warn.
class RecorderFile {
public:
    RecorderFile(std::string path, std::string recorderName)
        : path_(std::move(path)), recorderName_(std::move(recorderName)) {}

    void Execute_Open();
    /// These two do nothing unless the file is open.
    void Execute_Write(std::span<const uint8_t> frame);
    void Execute_Close();

    /// Logs, once, that a frame was dropped.
    void WarnOfOverflow(int pending);

private:
    void WriteHeaderIfMissing();

    const std::string path_;
    const std::string recorderName_;
    platform::File file_;
    bool hasHeader_ = false;
    uint64_t bytesWritten_ = 0;
    bool writeFailureWarned_ = false;
    std::atomic<bool> overflowWarned_{false};
};

}  // namespace zelmo

#pragma once

#include <mutex>
#include <vector>

#include "common/ILog.h"

namespace zelmo::test {

/// Keeps each line as "LEVEL TEXT".
class MemoryLog : public ILog {
public:
    void Write(std::string text, LogLevel level) override {
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::to_string(static_cast<int>(level)) + " " + text);
    }
    LogLevel GetLevel() const override { return LogLevel::Verbose; }

    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace zelmo::test

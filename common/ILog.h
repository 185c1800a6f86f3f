#pragma once

#include <string>

#include "common/Host.h"

namespace zelmo {

/// A log sink. Any thread may write, and nothing escapes from a write.
struct ILog {
    virtual void Write(std::string text, LogLevel level) = 0;
    /// For a caller that formats into a buffer of its own.
    virtual void WriteCopy(const char* text, size_t length, LogLevel level) { Write({text, length}, level); }
    virtual LogLevel GetLevel() const = 0;

protected:
    ~ILog() = default;
};

}  // namespace zelmo

// The stack's log. Any thread may write to it or change it.
#pragma once

#include <string_view>

namespace zelmo::stack {

/// The levels of the stack's log lines; they are not the host's.
enum LogLevel : int { kLogError = 1, kLogWarning = 2, kLogInfo = 3, kLogDebug = 4, kLogTrace = 5 };

/// Takes a finished line: the sender's name, a blank and the text.
using LogWriter = void (*)(int level, std::string_view text);

/// Nothing is written without a writer.
void SetLogWriter(LogWriter writer);

/// Lines above this level are left out. It starts at kLogInfo.
void SetLogLevel(int level);

/// Whether a line of this level would be written, for callers whose arguments are costly.
bool IsLogged(int level);

[[gnu::format(printf, 3, 4)]] void Log(int level, const char* sender, const char* format, ...);

}  // namespace zelmo::stack

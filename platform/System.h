// The time of day, the debugger output and the end of the process.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelmo::platform {

struct LocalTime {
    unsigned year, month, day, hour, minute, second, millisecond;
};

LocalTime GetLocalTime();

/// Milliseconds of a steady clock. It wraps after 49 days, so only differences mean something.
uint32_t GetTickCount();

/// Writes to standard error.
void OutputDebugString(std::string_view text);

/// Ends the process at once, without any clean-up.
[[noreturn]] void TerminateProcess(int exitCode);

}  // namespace zelmo::platform

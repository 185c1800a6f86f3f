#include "platform/System.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zelmo::platform {

LocalTime GetLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const auto field = [](long value) { return static_cast<unsigned>(value); };
    return {field(local.tm_year + 1900), field(local.tm_mon + 1), field(local.tm_mday),          field(local.tm_hour),
            field(local.tm_min),         field(local.tm_sec),     field(now.tv_nsec / 1'000'000)};
}

uint32_t GetTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void OutputDebugString(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void TerminateProcess(int exitCode) {
    std::_Exit(exitCode);
}

}  // namespace zelmo::platform

#include "stack/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace zelmo::stack {
namespace {

std::atomic<LogWriter> installedWriter;
std::atomic<int> threshold = kLogInfo;

}  // namespace

void SetLogWriter(LogWriter writer) {
    installedWriter = writer;
}

void SetLogLevel(int level) {
    threshold = level;
}

bool IsLogged(int level) {
    return level <= threshold;
}

void Log(int level, const char* sender, const char* format, ...) {
    const LogWriter writer = installedWriter;
    if (!writer || !IsLogged(level))
        return;

    char* text = nullptr;
    va_list arguments;
    va_start(arguments, format);
    const int length = vasprintf(&text, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    const std::unique_ptr<char, void (*)(void*)> owner(text, std::free);
    writer(level, std::string(sender) + ' ' + text);
}

}  // namespace zelmo::stack

#include "services/Log.h"

#include <cstdarg>

#include "common/Format.h"
#include "common/Guard.h"
#include "services/MediaGatewayCommon.h"
#include "stack/Log.h"

namespace zelmo {
namespace {

void WriteText(LogModule module, LogLevel level, const char* objectName, std::string_view text) {
    if (const auto host = Services().host.Get())
        WriteHostLog(*host->mgc, module, level, objectName, text);
}

[[gnu::format(printf, 4, 0)]] void WriteFormatted(LogModule module, LogLevel level, const char* objectName,
                                                  const char* format, va_list arguments) {
    IgnoreFailure([&] { WriteText(module, level, objectName, PrintfToNewString(format, arguments)); });
}

struct GeneralModuleLog final : ILog {
    void Write(std::string text, LogLevel level) override {
        const bool known = level >= LogLevel::Error && level <= LogLevel::Verbose;
        WriteText(LogModule::General, known ? level : LogLevel::Debug, nullptr, text);
    }
    LogLevel GetLevel() const override { return LogLevel::Verbose; }
} generalModuleLog;

struct DelayModuleLog final : ILog {
    void Write(std::string text, LogLevel level) override {
        WriteText(LogModule::Delay, level == LogLevel::Warning ? level : GetLevel(), nullptr, text);
    }
    LogLevel GetLevel() const override { return LogLevel::Debug; }
} delayModuleLog;

struct DumpModuleLog final : ILog {
    void Write(std::string text, LogLevel) override { WriteText(LogModule::Status, GetLevel(), nullptr, text); }
    LogLevel GetLevel() const override { return LogLevel::Verbose; }
} dumpModuleLog;

}  // namespace

void Log(LogModule module, LogLevel level, const char* objectName, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteFormatted(module, level, objectName, format, arguments);
    va_end(arguments);
}

void Trace(const char* objectName, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteFormatted(LogModule::InterfaceTrace, LogLevel::Debug, objectName, format, arguments);
    va_end(arguments);
}

void WriteHostLog(IMediaGatewayCallback& mgc, LogModule module, LogLevel level, const char* objectName,
                  std::string_view text) {
    IgnoreFailure([&] { mgc.WriteLog(module, objectName ? Bstr(objectName) : Bstr(), Bstr(text), level); });
}

LogLevel GetHostLogLevel(LogModule module) {
    LogLevel level = LogLevel::Error;
    if (const auto host = Services().host.Get())
        IgnoreFailure([&] { host->mgc->GetLogLevel(module, &level); });
    return level;
}

ILog* ErrorLog() {
    return &generalModuleLog;
}

ILog* DelayLog() {
    return &delayModuleLog;
}

ILog* DumpLog() {
    return &dumpModuleLog;
}

void WritePjLog(int stackLevel, std::string_view text) {
    const LogLevel level = stackLevel <= stack::kLogError     ? LogLevel::Error
                           : stackLevel == stack::kLogWarning ? LogLevel::Warning
                           : stackLevel <= stack::kLogDebug   ? LogLevel::Debug
                                                              : LogLevel::Verbose;
    WriteText(LogModule::Stack, level, nullptr, text);
}

}  // namespace zelmo

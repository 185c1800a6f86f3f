#include "services/PublicMethod.h"

#include "common/Format.h"
#include "platform/System.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"

namespace zelmo {
namespace {

/// Looks for the host only once there is something to write, which spares the media tick a lock for every step.
struct FailureLog final : ILog {
    void Write(std::string text, LogLevel level) override {
        if (Services().host.Get())
            ErrorLog()->Write(std::move(text), level);
        else
            platform::OutputDebugString(text);
    }
    LogLevel GetLevel() const override { return LogLevel::Error; }
} failureLog;

}  // namespace

void LogException(const Exception& exception, std::string_view prefix) {
    LogException(exception, Services().host.Get() ? ErrorLog() : nullptr, prefix);
}

bool CatchException(std::string_view function, Action body) {
    const ExceptionPtr exception = Attempt(body);
    if (exception)
        LogException(*exception, FormatString("exception in %s", function));
    return !exception;
}

bool CatchAll(std::string_view function, Action body) {
    return CatchAll(&failureLog, function, body);
}

std::string RequireText(const char16_t* text, const char* name, const char* function) {
    RequireArgument(text, name, function);
    return WideToAnsi(text);
}

void CheckPjStatus(const char* text, stack::Status status) {
    if (status == stack::Status::Success)
        return;
    const std::string reason = FormatString("%s (code = %i)", stack::Describe(status), status);
    Throw(text ? FormatString("%s: %s", text, reason) : reason, stack::ToNumber(status));
}

}  // namespace zelmo

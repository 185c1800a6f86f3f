#include "common/Guard.h"

#include <cxxabi.h>

#include <exception>

#include "common/Format.h"
#include "platform/System.h"
#include "platform/Thread.h"

namespace zelmo {
namespace {

using platform::Fault;
using platform::FaultCode;

/// Runs the body under a fault guard, and shows onFailure whatever ends it early.
bool RunGuarded(Action body, FunctionRef<void(const Fault&, std::string_view remark)> onFailure) {
    constexpr Fault kNoProcessorFault{FaultCode::CppException};
    try {
        const platform::FaultGuard guard;
        const ExceptionPtr exception = Attempt(body);
        if (!exception)
            return true;
        onFailure(kNoProcessorFault, exception->Message());
    } catch (const Fault& fault) {
        onFailure(fault, {});
    } catch (const std::exception& exception) {
        onFailure(kNoProcessorFault, exception.what());
    } catch (const abi::__forced_unwind&) {
        throw;  // The host is cancelling its thread; stopping that would abort the process.
    } catch (...) {
        onFailure(kNoProcessorFault, {});
    }
    return false;
}

}  // namespace

void LogException(const Exception& exception, ILog* log, std::string_view prefix) {
    if (log)
        log->Write(FormatString("%s %s\r\n%s", prefix, exception.Message(), exception.Details()), LogLevel::Error);
    else
        platform::OutputDebugString("(Zelmo.SIP) error: " + exception.Message() + "\r\n");
}

void LogStructuredException(const Fault& fault, ILog* log, std::string_view prefix, std::string_view remark) {
    std::string access;
    if (fault.code == FaultCode::AccessViolation) {
        access = FormatString("thread [%i] attempts to %s at address 0x%x\r\n", platform::CurrentThreadId(),
                              fault.wasWrite ? "write" : "read", reinterpret_cast<const void*>(fault.address));
    }
    std::string text = FormatString("%s (code 0x%x)\r\n%s%s", prefix, fault.code, access, remark);
    if (log)
        log->Write(std::move(text), LogLevel::Error);
    else
        platform::OutputDebugString(text);
}

bool CatchException(ILog* log, std::string_view function, Action body) {
    const ExceptionPtr exception = Attempt(body);
    if (exception)
        LogException(*exception, log, FormatString("exception in %s", function));
    return !exception;
}

bool CatchAll(ILog* log, std::string_view function, Action body) {
    return RunGuarded(body, [&](const Fault& fault, std::string_view remark) {
        // With memory exhausted, the report fails too.
        IgnoreFailure(
            [&] { LogStructuredException(fault, log, FormatString("unknown exception in %s", function), remark); });
    });
}

bool IgnoreFailure(Action body) {
    return RunGuarded(body, [](const Fault&, std::string_view) {});
}

}  // namespace zelmo

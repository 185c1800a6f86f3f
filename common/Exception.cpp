#include "common/Exception.h"

#include <cstdarg>

#include "common/Format.h"

namespace zelmo {

void Throw(ExceptionPtr exception) {
    throw exception.release();
}

void Throw(std::string message, int code) {
    Throw(std::make_unique<Exception>(std::move(message), code));
}

void ThrowException(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = PrintfToNewString(format, arguments);
    va_end(arguments);
    Throw(std::move(message));
}

void ThrowErrorIn(const char* function, const char* reason, const char* unit, std::source_location where) {
    Throw(FormatString("error in %s: %s\r\nfile: %s\r\nline: %i", function, reason, unit ? unit : where.file_name(),
                       where.line()));
}

ExceptionPtr Attempt(Action body) {
    try {
        body();
        return nullptr;
    } catch (Exception* exception) {
        return ExceptionPtr(exception);
    }
}

void RequireArgument(const void* argument, const char* name, const char* function) {
    if (!argument)
        ThrowException("arguement '%s' cannot be NULL in %s", name, function);
}

void CheckHResult(HRESULT result, const char* call) {
    if (FAILED(result))
        ThrowException("%s failed: HRESULT = 0x%x", call, static_cast<unsigned>(result));
}

}  // namespace zelmo

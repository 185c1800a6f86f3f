// Nothing thrown crosses an interface or ends a thread: these stop it, and write it to the running gateway's error
// log, or to the debugger output while none runs.
#pragma once

#include <string>
#include <string_view>

#include "common/Guard.h"
#include "stack/Status.h"

namespace zelmo {

/// As their namesakes that take a log.
void LogException(const Exception& exception, std::string_view prefix);
bool CatchException(std::string_view function, Action body);
bool CatchAll(std::string_view function, Action body);

/// The body of a method that a host calls, or of a callback from the stack. An Exception is logged as "exception in
/// INTERNAL NAME", anything else as "unknown exception in NAME"; both give E_FAIL. Otherwise the result is S_OK, or
/// the body's own if it returns one.
template <class Body>
HRESULT PublicMethod(std::string_view name, std::string_view internalName, const Body& body) {
    HRESULT result = E_FAIL;
    CatchAll(name, [&] {
        CatchException(internalName, [&] {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                result = S_OK;
            } else {
                result = body();
            }
        });
    });
    return result;
}

/// The same where the internal name is the name followed by "Internal".
template <class Body>
HRESULT PublicMethod(std::string_view name, const Body& body) {
    return PublicMethod(name, std::string(name) + "Internal", body);
}

/// A required text argument of a public method, as narrow text. Raises as RequireArgument does.
std::string RequireText(const char16_t* text, const char* name, const char* function);

/// Raises a failing status as an Exception that carries it as its code. The text, unless null, leads the message.
void CheckPjStatus(const char* text, stack::Status status);

}  // namespace zelmo

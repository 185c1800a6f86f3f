// The one kind of error that both libraries raise, and the ways to raise and catch it.
#pragma once

#include <memory>
#include <source_location>
#include <string>

#include "common/FunctionRef.h"
#include "common/Host.h"

namespace zelmo {

/// Thrown by pointer, through Throw; catch it with Attempt, which takes ownership.
class Exception {
public:
    /// The code of every error that does not come from the protocol stack.
    static constexpr int kNoCode = -1;

    explicit Exception(std::string message, int code = kNoCode) : message_(std::move(message)), code_(code) {}
    virtual ~Exception() = default;

    const std::string& Message() const { return message_; }
    /// Printed after the message; empty so far.
    const std::string& Details() const { return details_; }
    int Code() const { return code_; }

private:
    std::string message_;
    std::string details_;
    int code_;
};

using ExceptionPtr = std::unique_ptr<Exception>;

/// Throws a new error, or a caught one again.
[[noreturn]] void Throw(ExceptionPtr exception);
[[noreturn]] void Throw(std::string message, int code = Exception::kNoCode);

/// Throws a message formatted as by printf.
[[noreturn]] void ThrowException(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Throws "error in FUNCTION: REASON" followed by the source unit (the caller's file unless given) and the line.
[[noreturn]] void ThrowErrorIn(const char* function, const char* reason, const char* unit = nullptr,
                               std::source_location where = std::source_location::current());

/// Runs the body and returns the Exception that it raised, or null.
[[nodiscard]] ExceptionPtr Attempt(Action body);

/// Throws "Assertion failed: TEXT" unless the condition holds.
template <class Condition>
void Assert(const Condition& condition, const char* text) {
    if (!condition)
        ThrowException("Assertion failed: %s", text);
}

/// Throws for a null argument, naming it and the function.
void RequireArgument(const void* argument, const char* name, const char* function);

/// Throws "CALL failed: HRESULT = 0x..." for a failing result.
void CheckHResult(HRESULT result, const char* call);

}  // namespace zelmo

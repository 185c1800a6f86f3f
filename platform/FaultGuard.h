// Turns processor faults into C++ exceptions, on the threads and for the time that ask for it.
#pragma once

#include <cstdint>

namespace zelmo::platform {

/// The codes by which hosts know faults from the log.
enum class FaultCode : uint32_t {
    AccessViolation = 0xC0000005,
    InPageError = 0xC0000006,
    IllegalInstruction = 0xC000001D,
    FloatInvalidOperation = 0xC0000090,
    IntegerDivideByZero = 0xC0000094,
    CppException = 0xE06D7363,  ///< not a fault: an exception that nobody expected
};

/// Thrown by value from the faulting instruction.
struct Fault {
    FaultCode code;
    bool wasWrite = false;  ///< for an access violation
    uintptr_t address = 0;  ///< for an access violation
};

/// While one lives, a fault on its thread throws a Fault. Other faults go to the handler that the host had installed.
class FaultGuard {
public:
    FaultGuard();
    FaultGuard(const FaultGuard&) = delete;
    ~FaultGuard();

    /// How many guards enclose the calling code.
    static int Depth();
};

}  // namespace zelmo::platform

#include "tests/support/Faults.h"

#define UNCHECKED __attribute__((no_sanitize("address", "thread", "undefined")))

// The fault guard leaves its signal handler by an exception, which ThreadSanitizer does not notice: it would take every
// later allocation of that thread for one inside the handler.
extern "C" __attribute__((visibility("default"))) const char*
__tsan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "report_signal_unsafe=0";
}

namespace zelmo::test {

UNCHECKED void WriteToAddress(uintptr_t address) {
    *reinterpret_cast<volatile int*>(address) = 1;
}

UNCHECKED void ReadFromAddress(uintptr_t address) {
    [[maybe_unused]] const int value = *reinterpret_cast<volatile int*>(address);
}

UNCHECKED void DivideByZero() {
    volatile int dividend = 7;
    volatile int divisor = 0;
    dividend = dividend / divisor;
}

}  // namespace zelmo::test

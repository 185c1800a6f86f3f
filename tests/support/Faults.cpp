#include "tests/support/Faults.h"

#define UNCHECKED __attribute__((no_sanitize("address", "thread", "undefined")))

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

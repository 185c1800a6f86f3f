// Real processor faults, which neither the optimiser nor a sanitizer gets in the way of.
#pragma once

#include <cstdint>

namespace zelmo::test {

void WriteToAddress(uintptr_t address);
void ReadFromAddress(uintptr_t address);
void DivideByZero();

}  // namespace zelmo::test

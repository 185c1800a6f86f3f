// Unpredictable values from the kernel's generator, for any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zelmo::stack {

void FillRandom(std::span<uint8_t> bytes);

uint32_t RandomNumber();

/// Lower-case hexadecimal digits, for tags, branches, Call-IDs and nonces.
std::string RandomToken(size_t length = 32);

}  // namespace zelmo::stack

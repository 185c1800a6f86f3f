#include "stack/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace zelmo::stack {

void FillRandom(std::span<uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = getrandom(bytes.data(), bytes.size(), 0);
        if (count >= 0)
            bytes = bytes.subspan(count);
        else if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "getrandom");
    }
}

uint32_t RandomNumber() {
    uint32_t number = 0;
    FillRandom({reinterpret_cast<uint8_t*>(&number), sizeof number});
    return number;
}

std::string RandomToken(size_t length) {
    std::string token(length, '\0');
    FillRandom({reinterpret_cast<uint8_t*>(token.data()), length});
    for (char& digit : token)
        digit = "0123456789abcdef"[digit & 0xF];
    return token;
}

}  // namespace zelmo::stack

#pragma once

#include <unistd.h>

#include <utility>

namespace zelmo::stack {

/// Owns a file descriptor; -1 is none.
class Descriptor {
public:
    explicit Descriptor(int number = -1) : number_(number) {}
    Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
    Descriptor& operator=(Descriptor other) noexcept {
        std::swap(number_, other.number_);
        return *this;
    }
    ~Descriptor() {
        if (*this)
            close(number_);
    }

    explicit operator bool() const { return number_ >= 0; }
    int Get() const { return number_; }

private:
    int number_;
};

}  // namespace zelmo::stack

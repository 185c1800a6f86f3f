#pragma once

#include <cstdint>

namespace zelmo::g723 {

/// The Recommendation's random numbers. Both ends must draw the same ones for their excitations to stay in step.
class NoiseSource {
public:
    explicit NoiseSource(uint16_t seed) : state_(seed) {}

    /// From -1 to 1.
    float Sample() { return static_cast<int16_t>(Next()) / 32768.0F; }
    /// From 0 to count - 1.
    int Below(int count) { return (Next() & 0x7FFF) * count >> 15; }

private:
    uint16_t Next() { return state_ = static_cast<uint16_t>(state_ * 521 + 259); }

    uint16_t state_;
};

}  // namespace zelmo::g723

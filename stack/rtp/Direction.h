#pragma once

namespace zelmo::stack {

/// Which ways media flows: bit 1 sends, bit 2 receives. Hosts use the same numbers.
enum class Direction : int { None = 0, SendOnly = 1, ReceiveOnly = 2, SendReceive = 3 };

constexpr Direction operator&(Direction a, Direction b) {
    return static_cast<Direction>(static_cast<int>(a) & static_cast<int>(b));
}

constexpr bool Sends(Direction direction) {
    return (direction & Direction::SendOnly) != Direction::None;
}

constexpr bool Receives(Direction direction) {
    return (direction & Direction::ReceiveOnly) != Direction::None;
}

/// The direction as the other party sees it.
constexpr Direction Mirror(Direction direction) {
    return static_cast<Direction>((Receives(direction) ? 1 : 0) | (Sends(direction) ? 2 : 0));
}

}  // namespace zelmo::stack

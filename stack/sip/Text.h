// The small pieces of SIP's grammar (RFC 3261 section 25) that many headers share.
#pragma once

#include <string_view>
#include <vector>

#include "stack/Text.h"

namespace zelmo::stack::sip {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAlphanumeric(char c);

/// Whether the text can be a method or a header's name.
bool IsToken(std::string_view text);

/// Whether the text is made of unreserved characters (RFC 3261 section 25.1), of the others given and of escapes such
/// as "%41", and of nothing else.
bool IsMadeOf(std::string_view text, std::string_view others);

/// Whether the text holds CR, LF or a zero byte, and so cannot stand inside one line of a message.
bool BreaksLine(std::string_view text);

/// The trimmed, non-empty pieces between separators that stand outside quotes and angle brackets.
std::vector<std::string_view> Split(std::string_view text, char separator);

}  // namespace zelmo::stack::sip

// The small pieces of SIP's grammar (RFC 3261 section 25) that many headers share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zelmo::stack::sip {

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

/// Without the blanks and tabs at either end.
std::string_view Trim(std::string_view text);

/// Whether the text can be a method or a header's name.
bool IsToken(std::string_view text);

/// Whether the text holds CR, LF or a zero byte, and so cannot stand inside one line of a message.
bool BreaksLine(std::string_view text);

/// Decimal digits and nothing else.
std::optional<uint32_t> ParseNumber(std::string_view text);

/// The trimmed, non-empty pieces between separators that stand outside quotes and angle brackets.
std::vector<std::string_view> Split(std::string_view text, char separator);

}  // namespace zelmo::stack::sip

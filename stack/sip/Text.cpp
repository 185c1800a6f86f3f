#include "stack/sip/Text.h"

#include <algorithm>

namespace zelmo::stack::sip {
namespace {

bool IsTokenCharacter(char c) {
    return IsAlphanumeric(c) || std::string_view("-.!%*_+`'~").find(c) != std::string_view::npos;
}

bool IsUnreserved(char c) {
    return IsAlphanumeric(c) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
}

bool IsHexDigit(char c) {
    c = ToLower(c);
    return IsDigit(c) || (c >= 'a' && c <= 'f');
}

}  // namespace

bool IsAlphanumeric(char c) {
    c = ToLower(c);
    return (c >= 'a' && c <= 'z') || IsDigit(c);
}

bool IsMadeOf(std::string_view text, std::string_view others) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!IsUnreserved(c) && others.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, IsTokenCharacter);
}

bool BreaksLine(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    const auto endPieceAt = [&](size_t end) {
        if (const auto piece = Trim(text.substr(start, end - start)); !piece.empty())
            pieces.push_back(piece);
        start = end + 1;
    };
    bool quoted = false;
    bool bracketed = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '<' || c == '>'))
            bracketed = c == '<';
        else if (!quoted && !bracketed && c == separator)
            endPieceAt(i);
    }
    endPieceAt(text.size());
    return pieces;
}

}  // namespace zelmo::stack::sip

// Text at the boundary. A BSTR is zero-terminated UTF-16 that starts just past a 32-bit byte count in a malloc block,
// so either side can free what the other allocated. Narrow text is UTF-8.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace Zelmo_SIP {

using BSTR = char16_t*;

/// A new BSTR of the given characters; null when memory is exhausted or the count of bytes would not fit its field.
inline BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    if (length > UINT32_MAX / sizeof(char16_t))
        return nullptr;
    const uint32_t byteCount = length * sizeof(char16_t);
    auto* block = static_cast<char*>(std::calloc(1, sizeof byteCount + byteCount + sizeof(char16_t)));
    if (!block)
        return nullptr;
    std::memcpy(block, &byteCount, sizeof byteCount);
    if (text)
        std::memcpy(block + sizeof byteCount, text, byteCount);
    return reinterpret_cast<BSTR>(block + sizeof byteCount);
}

/// A new BSTR of a zero-terminated text; null for null.
inline BSTR SysAllocString(const char16_t* text) {
    return text ? SysAllocStringLen(text, static_cast<uint32_t>(std::u16string_view(text).size())) : nullptr;
}

/// The number of UTF-16 units; 0 for null.
inline uint32_t SysStringLen(const char16_t* text) {
    uint32_t byteCount = 0;
    if (text)
        std::memcpy(&byteCount, reinterpret_cast<const char*>(text) - sizeof byteCount, sizeof byteCount);
    return byteCount / sizeof(char16_t);
}

/// Null is ignored.
inline void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

namespace detail {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

/// Takes one character from the front of a text that is not empty.
inline char32_t TakeCharacter(std::u16string_view& text) {
    const char32_t first = text.front();
    text.remove_prefix(1);
    if (!IsSurrogate(first))
        return first;
    if (first >= 0xDC00 || text.empty() || text.front() < 0xDC00 || text.front() > 0xDFFF)
        return kReplacementCharacter;
    const char32_t second = text.front();
    text.remove_prefix(1);
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

inline char32_t TakeCharacter(std::string_view& text) {
    const auto lead = static_cast<uint8_t>(text.front());
    text.remove_prefix(1);
    if (lead < 0x80)
        return lead;
    if (lead < 0xC2 || lead > 0xF4)
        return kReplacementCharacter;
    const int trailing = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t character = lead & (0x3F >> trailing);
    for (int i = 0; i < trailing; ++i) {
        if (text.empty() || (text.front() & 0xC0) != 0x80)
            return kReplacementCharacter;
        character = character << 6 | (text.front() & 0x3F);
        text.remove_prefix(1);
    }
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    const bool valid = character >= kSmallest[trailing] && character <= 0x10FFFF && !IsSurrogate(character);
    return valid ? character : kReplacementCharacter;
}

}  // namespace detail

/// UTF-16 to UTF-8, up to the terminating zero; empty for null. What is invalid becomes U+FFFD.
inline std::string WideToAnsi(const char16_t* wide) {
    std::u16string_view rest = wide ? wide : u"";
    std::string narrow;
    narrow.reserve(rest.size());
    while (!rest.empty()) {
        const char32_t character = detail::TakeCharacter(rest);
        const int trailing = (character >= 0x80) + (character >= 0x800) + (character >= 0x10000);
        constexpr uint8_t kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
        narrow += static_cast<char>(kLead[trailing] | character >> 6 * trailing);
        for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6)
            narrow += static_cast<char>(0x80 | (character >> shift & 0x3F));
    }
    return narrow;
}

/// UTF-8 to UTF-16. What is invalid becomes U+FFFD.
inline std::u16string AnsiToWide(std::string_view narrow) {
    std::u16string wide;
    wide.reserve(narrow.size());
    while (!narrow.empty()) {
        const char32_t character = detail::TakeCharacter(narrow);
        if (character < 0x10000) {
            wide += static_cast<char16_t>(character);
        } else {
            wide += static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + (character & 0x3FF));
        }
    }
    return wide;
}

/// Owns a BSTR, which may be null, and passes for one: `term->SendRFC2833Digit(Bstr("5"))`.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::string_view narrow) {
        const std::u16string wide = AnsiToWide(narrow);
        text_ = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
        if (!text_)
            throw std::bad_alloc();
    }
    Bstr(Bstr&& other) noexcept : text_(other.Detach()) {}
    Bstr& operator=(Bstr other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ~Bstr() { SysFreeString(text_); }

    operator BSTR() const { return text_; }
    std::string Narrow() const { return WideToAnsi(text_); }

    /// Empties the string and offers it as a method's out argument.
    BSTR* Put() {
        SysFreeString(Detach());
        return &text_;
    }
    /// Hands the string to the caller.
    [[nodiscard]] BSTR Detach() { return std::exchange(text_, nullptr); }

private:
    BSTR text_ = nullptr;
};

}  // namespace Zelmo_SIP

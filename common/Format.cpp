#include "common/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/Exception.h"

namespace zelmo {
namespace {

std::string Print(double number, std::chars_format notation, int decimals) {
    char text[32];
    return {text, std::to_chars(text, std::end(text), number, notation, decimals).ptr};
}

/// Drops trailing zeros after the decimal point, which stays.
std::string TrimDecimals(std::string digits) {
    if (digits.find('.') == std::string::npos)
        return digits + '.';
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

std::string FormatDouble(double number) {
    constexpr int kDecimals = 4;
    std::string scientific = Print(number, std::chars_format::scientific, kDecimals);
    if (!std::isfinite(number))
        return scientific;
    const size_t mark = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + mark + 1);
    if (exponent >= -1 && exponent <= kDecimals)
        return TrimDecimals(Print(number, std::chars_format::fixed, kDecimals - exponent));
    return TrimDecimals(scientific.substr(0, mark)) + FormatStdString("e%+04d", exponent);
}

/// Nothing when the letter is no conversion for this kind of argument.
std::optional<std::string> Convert(char letter, const FormatArgument& argument) {
    const auto& value = argument.value;
    const bool wantsText = letter == 's' || letter == 'a' || letter == 'S' || letter == 'w';
    if (const auto* narrow = std::get_if<std::string_view>(&value); narrow && wantsText)
        return std::string(*narrow);
    if (const auto* wide = std::get_if<const char16_t*>(&value); wide && wantsText)
        return WideToAnsi(*wide);
    if (const auto* number = std::get_if<double>(&value); number && letter == 'd')
        return FormatDouble(*number);
    if (const auto* address = std::get_if<const void*>(&value); address && letter == 'x')
        return FormatStdString("%08lX", AddressOf(*address));
    if (const auto* bits = std::get_if<uint32_t>(&value)) {
        if (letter == 'i')
            return std::to_string(static_cast<int32_t>(*bits));
        if (letter == 'u')
            return std::to_string(*bits);
        if (letter == 'x')
            return FormatStdString("%08X", *bits);
    }
    return std::nullopt;
}

}  // namespace

std::string FormatArguments(const char* format, std::initializer_list<FormatArgument> arguments) {
    std::string text;
    const auto* argument = arguments.begin();
    for (const char* at = format; *at; ++at) {
        if (*at != '%' || *++at == '%') {
            text += *at;
            continue;
        }
        const auto converted = argument == arguments.end() ? std::nullopt : Convert(*at, *argument++);
        if (!converted)
            ThrowException("bad format '%s'", format);
        text += *converted;
    }
    return text;
}

std::string FormatStdString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = PrintfToNewString(format, arguments);
    va_end(arguments);
    return text;
}

std::string PrintfToNewString(const char* format, va_list arguments) {
    char* printed = nullptr;
    const int length = vasprintf(&printed, format, arguments);
    if (length < 0)
        Throw(std::string("invalid format '") + format + "'");
    const std::unique_ptr<char, decltype(&std::free)> owner(printed, std::free);
    return {printed, static_cast<size_t>(length)};
}

std::string JoinPath(std::string folder, std::string_view fileName) {
    if (!folder.empty() && !folder.ends_with('\\') && !folder.ends_with('/'))
        folder += '\\';
    return folder.append(fileName);
}

}  // namespace zelmo

// The two formatters: our own, and the C library's printf into a string. A finished text is never used as a format.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace zelmo {

/// One argument of FormatString. Texts are borrowed.
struct FormatArgument {
    FormatArgument(const char* text) : value(std::string_view(text ? text : "")) {}
    FormatArgument(std::string_view text) : value(text) {}
    FormatArgument(const std::string& text) : value(std::string_view(text)) {}
    FormatArgument(const char16_t* text) : value(text) {}
    FormatArgument(const void* address) : value(address) {}
    FormatArgument(double number) : value(number) {}
    template <class Integer, class = std::enable_if_t<std::is_integral_v<Integer> || std::is_enum_v<Integer>>>
    FormatArgument(Integer number) : value(static_cast<uint32_t>(number)) {}

    std::variant<std::string_view, const char16_t*, const void*, double, uint32_t> value;
};

std::string FormatArguments(const char* format, std::initializer_list<FormatArgument> arguments);

/// Our own formatter. It knows no flags or widths, only:
///   %s %a  narrow text      %i  32-bit signed integer    %d  a double, to 5 significant digits
///   %S %w  wide text        %u  32-bit unsigned integer  %x  an integer as 8 upper-case hex digits, or a whole address
/// and %%. Anything else, or an argument of another kind, raises "bad format".
template <class... Arguments>
std::string FormatString(const char* format, const Arguments&... arguments) {
    return FormatArguments(format, {FormatArgument(arguments)...});
}

/// Formats as printf does; raises "invalid format" where printf fails.
std::string FormatStdString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string PrintfToNewString(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

/// An object's address, for printf's %lx.
inline uintptr_t AddressOf(const void* object) {
    return reinterpret_cast<uintptr_t>(object);
}

/// The folder, a backslash unless it is empty or ends in a separator, and the name.
std::string JoinPath(std::string folder, std::string_view fileName);

}  // namespace zelmo

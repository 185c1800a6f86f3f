// The host's texts on their way into SIP messages. Each function raises rather than cut or change a text.
#pragma once

#include <string>

#include "common/Host.h"
#include "stack/sip/Message.h"

namespace zelmo {

constexpr size_t kLongestHostText = 1023;
constexpr size_t kLongestHostUri = 255;

/// Empty for null. `what` names the text in the error.
std::string ReadHostText(const char16_t* text, const char* what, size_t longest = kLongestHostText);

/// The same for a text that stands in one line of a message, where a line break would add headers.
std::string ReadHostLine(const char16_t* text, const char* what, size_t longest = kLongestHostText);

/// Empty for null.
stack::sip::HeaderList ReadHostHeaders(IMessageHeaders* headers);

/// A number beyond an int stays no status code.
int ReadHostCode(long code);

}  // namespace zelmo

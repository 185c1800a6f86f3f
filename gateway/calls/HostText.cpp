#include "gateway/calls/HostText.h"

#include <algorithm>
#include <limits>

#include "common/Exception.h"
#include "gateway/MessageHeaders.h"
#include "stack/sip/Text.h"

namespace zelmo {

std::string ReadHostText(const char16_t* text, const char* what, size_t longest) {
    if (text && std::u16string_view(text).size() > longest)
        ThrowException("%s is longer than %zu characters", what, longest);
    return WideToAnsi(text);
}

std::string ReadHostLine(const char16_t* text, const char* what, size_t longest) {
    std::string line = ReadHostText(text, what, longest);
    if (stack::sip::BreaksLine(line))
        ThrowException("%s contains a line break", what);
    return line;
}

stack::sip::HeaderList ReadHostHeaders(IMessageHeaders* headers) {
    stack::sip::HeaderList list;
    if (headers)
        ImportHeaders2PJSIP(&list, headers);
    return list;
}

int ReadHostCode(long code) {
    return static_cast<int>(std::clamp<long>(code, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace zelmo

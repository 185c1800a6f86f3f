#include "stack/sdp/Lines.h"

#include <algorithm>
#include <string_view>

namespace zelmo::stack::sdp {

std::string JoinInOrder(Lines lines) {
    std::ranges::stable_sort(lines, {}, [](const std::string& line) {
        // An "r=" line belongs to the "t=" line before it. Unknown types come last.
        return std::string_view("mvosiuepcbtzka").find(line[0] == 'r' ? 't' : line[0]);
    });
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return text;
}

}  // namespace zelmo::stack::sdp

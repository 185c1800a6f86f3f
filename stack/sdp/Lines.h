#pragma once

#include <string>
#include <vector>

namespace zelmo::stack::sdp {

/// The lines of the session part or of one media description, each with its "x=" and without its line end.
using Lines = std::vector<std::string>;

/// Joins the lines in the order that RFC 4566 section 5 prescribes. Lines of one type keep their order.
std::string JoinInOrder(Lines lines);

}  // namespace zelmo::stack::sdp

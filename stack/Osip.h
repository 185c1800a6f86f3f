// What every user of oSIP shares.
#pragma once

#include <osipparser2/osip_list.h>

#include <string>
#include <vector>

namespace zelmo::stack {

/// Builds oSIP's parser tables and silences its trace, which would go to standard output. Any thread may call it,
/// any number of times.
void InitializeOsip();

/// oSIP leaves an absent text null.
inline std::string TextOf(const char* text) {
    return text ? text : "";
}

/// The elements of an oSIP list, which go on belonging to it.
template <class Element>
std::vector<Element*> ElementsOf(const osip_list_t& list) {
    std::vector<Element*> elements;
    for (const auto* node = list.node; node; node = node->next)
        elements.push_back(static_cast<Element*>(node->element));
    return elements;
}

}  // namespace zelmo::stack

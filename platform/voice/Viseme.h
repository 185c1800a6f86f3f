#pragma once

#include <string_view>

namespace zelmo::platform {

constexpr int kSilenceViseme = 0;

/// The mouth shape of one of Flite's phones, in the numbering of Microsoft's Speech API (0 to 21) that hosts expect.
int VisemeOf(std::string_view phone);

}  // namespace zelmo::platform

#pragma once

#include <string>
#include <vector>

namespace zelmo::lyrec {

/// The ways to say an English word, each as phones separated by blanks; none when the dictionary lacks the word.
/// Case does not matter. Searching the file for a few words is far cheaper than having the decoder load all of it.
std::vector<std::string> FindPronunciations(std::string word);

}  // namespace zelmo::lyrec

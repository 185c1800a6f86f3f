#include "plugins/lyrec/Pronunciations.h"

#include <fstream>

namespace zelmo::lyrec {

std::vector<std::string> FindPronunciations(std::string word) {
    for (char& letter : word) {
        if (letter >= 'A' && letter <= 'Z')
            letter += 'a' - 'A';
    }

    // A line is "word PHONES", or "word(2) PHONES" for a further way to say it.
    std::vector<std::string> found;
    std::ifstream dictionary(LYREC_MODEL_DIR "/cmudict-en-us.dict");
    for (std::string line; std::getline(dictionary, line);) {
        if (line.starts_with(word) && line.find_first_of(" (") == word.size())
            found.push_back(line.substr(line.find(' ') + 1));
    }
    return found;
}

}  // namespace zelmo::lyrec

#include "tests/support/Files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zelmo::test {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "zelmo-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadTextFile(const std::string& path) {
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

Bytes ReadFile(const std::string& path) {
    const std::string content = ReadTextFile(path);
    return {content.begin(), content.end()};
}

void WriteTextFile(const std::string& path, const std::string& content) {
    if (!(std::ofstream(path, std::ios::binary) << content << std::flush))
        throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, std::span<const uint8_t> content) {
    WriteTextFile(path, {content.begin(), content.end()});
}

}  // namespace zelmo::test

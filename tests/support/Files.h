#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zelmo::test {

using Bytes = std::vector<uint8_t>;

/// A fresh folder that is removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    std::string Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Empty when the file cannot be read.
Bytes ReadFile(const std::string& path);
std::string ReadTextFile(const std::string& path);
void WriteFile(const std::string& path, std::span<const uint8_t> content);
void WriteTextFile(const std::string& path, const std::string& content);

}  // namespace zelmo::test

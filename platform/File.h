// Files and paths. In a path, both '\' and '/' separate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zelmo::platform {

/// An open file, or none. One thread at a time may use it.
class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File() { Close(); }

    /// Opens an existing regular file. On failure the result is not open, and LastError tells why.
    static File OpenForReading(const std::string& path);
    /// Creates the file when it is missing, and leaves an existing one's content alone.
    static File OpenForWriting(const std::string& path);

    bool IsOpen() const { return descriptor_ >= 0; }
    void Close();

    /// The number of bytes read, less than asked for only at the end of the file; nothing when the read fails.
    std::optional<size_t> Read(void* data, size_t size);
    /// The number of bytes written, less than asked for when the write fails.
    size_t Write(const void* data, size_t size);

    bool Seek(uint64_t position);
    uint64_t Position() const;
    uint64_t Size() const;
    /// Makes the file end at the current position.
    void Truncate();

private:
    explicit File(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

/// The path as the operating system takes it.
std::string NativePath(std::string path);
/// Creates the folders that lead to a file; failures show when the file is opened.
void CreateFoldersOf(const std::string& filePath);
/// Whether both exist and are one file, through whatever links.
bool IsSameFile(const std::string& path, const std::string& otherPath);
/// The calling thread's last system error, as the Win32 number that hosts know from the log.
uint32_t LastError();
/// The same error in the system's own words, as "No such file or directory".
std::string LastErrorText();

}  // namespace zelmo::platform

#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zelmo::platform {
namespace {

// Without O_NONBLOCK, opening a named pipe would wait for its other end.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

}  // namespace

File::File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

File& File::operator=(File&& other) noexcept {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    return *this;
}

File File::OpenForReading(const std::string& path) {
    File file(open(NativePath(path).c_str(), O_RDONLY | kOpenFlags));
    struct stat status {};
    if (file.IsOpen() && (fstat(file.descriptor_, &status) != 0 || !S_ISREG(status.st_mode))) {
        file.Close();
        errno = EACCES;
    }
    return file;
}

File File::OpenForWriting(const std::string& path) {
    return File(open(NativePath(path).c_str(), O_WRONLY | O_CREAT | kOpenFlags, 0666));
}

void File::Close() {
    if (IsOpen())
        close(std::exchange(descriptor_, -1));
}

std::optional<size_t> File::Read(void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t count = TEMP_FAILURE_RETRY(read(descriptor_, static_cast<char*>(data) + done, size - done));
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

size_t File::Write(const void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t count =
            TEMP_FAILURE_RETRY(write(descriptor_, static_cast<const char*>(data) + done, size - done));
        if (count <= 0)
            break;
        done += count;
    }
    return done;
}

bool File::Seek(uint64_t position) {
    return lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

uint64_t File::Position() const {
    return std::max<off_t>(lseek(descriptor_, 0, SEEK_CUR), 0);
}

uint64_t File::Size() const {
    struct stat status {};
    return fstat(descriptor_, &status) == 0 ? status.st_size : 0;
}

void File::Truncate() {
    // Devices cannot be cut, and need not be.
    [[maybe_unused]] const int result = ftruncate(descriptor_, static_cast<off_t>(Position()));
}

std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void CreateFoldersOf(const std::string& filePath) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(NativePath(filePath)).parent_path(), ignored);
}

bool IsSameFile(const std::string& path, const std::string& otherPath) {
    std::error_code ignored;
    return std::filesystem::equivalent(NativePath(path), NativePath(otherPath), ignored);
}

uint32_t LastError() {
    constexpr std::pair<int, uint32_t> kWin32Numbers[] = {
        {0, 0},      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},  {EACCES, 5},   {EPERM, 5},
        {EISDIR, 5}, {EBADF, 6},  {ENOMEM, 8},  {EROFS, 19}, {EINVAL, 87}, {ENOSPC, 112}, {ENAMETOOLONG, 206}};
    constexpr uint32_t kGeneralFailure = 31;
    for (const auto& [error, number] : kWin32Numbers) {
        if (error == errno)
            return number;
    }
    return kGeneralFailure;
}

std::string LastErrorText() {
    return std::system_category().message(errno);
}

}  // namespace zelmo::platform

/*
 * Opens files and memory images through the shared OpenWith, which differs between them just in
 * how the input is made.
 */
#include "converter/files/FileDecoder.h"

#include "common/Format.h"

namespace zelmo {

bool FileDecoder::Open(const std::string& path, FrameInfo& io) {
    // OpenWith calls this after its state and name checks, so a rejected name never touches the
    // file.
    return OpenWith(path, io, [&] {
        platform::File file = platform::File::OpenForReading(path);
        if (!file.IsOpen())
            Throw(FormatString(texts_.cannotOpen, path));
        return std::make_unique<FileInput>(std::move(file), texts_.transferFailed);
    });
}

bool MemoryDecoder::Open(const std::string& fileName, const void* data, unsigned size, FrameInfo& io) {
    return OpenWith(fileName, io,
                    [&] { return std::make_unique<MemoryInput>(std::span(static_cast<const uint8_t*>(data), size)); });
}

}  // namespace zelmo

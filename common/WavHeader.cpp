#include "common/WavHeader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "common/Exception.h"

namespace zelmo {
namespace {

static_assert(std::endian::native == std::endian::little, "the records below are read and written as they stand");

using Tag = std::array<char, 4>;
constexpr Tag kRiff{'R', 'I', 'F', 'F'};
constexpr Tag kWave{'W', 'A', 'V', 'E'};
constexpr Tag kFormat{'f', 'm', 't', ' '};
constexpr Tag kData{'d', 'a', 't', 'a'};

struct Chunk {
    Tag id;
    uint32_t size;
};

struct PlainHeader {
    Chunk riff;
    Tag wave;
    Chunk formatChunk;
    WavFormat format;
    Chunk dataChunk;
};
static_assert(sizeof(PlainHeader) == 44);

constexpr uint32_t kRiffSizeWithoutData = sizeof(PlainHeader) - sizeof(Chunk);
constexpr uint32_t kExtendedFormatSize = sizeof(WavFormat) + sizeof(uint16_t);

struct Layout {
    std::optional<WavFormat> format;
    uint64_t dataStart;
    uint32_t dataSize;
};

/// Walks the chunks up to the data. readAt fills its target from an offset, or says that it cannot.
std::optional<Layout> FindData(FunctionRef<bool(uint64_t offset, void* target, size_t size)> readAt) {
    Chunk chunk{};
    Tag wave{};
    if (!readAt(0, &chunk, sizeof chunk) || chunk.id != kRiff || !readAt(sizeof chunk, &wave, sizeof wave) ||
        wave != kWave)
        return std::nullopt;

    std::optional<WavFormat> format;
    for (uint64_t offset = sizeof chunk + sizeof wave; readAt(offset, &chunk, sizeof chunk); offset += chunk.size) {
        offset += sizeof chunk;
        if (chunk.id == kData)
            return Layout{format, offset, chunk.size};
        if (chunk.id == kFormat) {
            const bool knownSize = chunk.size == sizeof(WavFormat) || chunk.size == kExtendedFormatSize;
            if (!knownSize || !readAt(offset, &format.emplace(), sizeof(WavFormat)))
                break;
        }
    }
    return std::nullopt;
}

template <class Record>
void WriteAt(platform::File& file, uint64_t offset, const Record& record) {
    if (!file.Seek(offset) || file.Write(&record, sizeof record) != sizeof record)
        Throw("cannot write wav header to file");
}

}  // namespace

std::optional<WavHeader> ReadWavHeader(platform::File& file) {
    const uint64_t start = file.Position();
    const auto layout = FindData([&](uint64_t offset, void* target, size_t size) {
        return file.Seek(start + offset) && file.Read(target, size) == size;
    });
    if (!layout)
        return std::nullopt;
    return WavHeader{layout->format.value_or(WavFormat{}), layout->dataSize};
}

std::optional<WavImage> ParseWavImage(std::span<const uint8_t> image) {
    const auto layout = FindData([&](uint64_t offset, void* target, size_t size) {
        if (offset + size > image.size())
            return false;
        std::memcpy(target, &image[offset], size);
        return true;
    });
    if (!layout || !layout->format || layout->dataStart + layout->dataSize > image.size())
        return std::nullopt;
    return WavImage{*layout->format, image.subspan(layout->dataStart, layout->dataSize)};
}

void WriteWavHeader(platform::File& file, const WavFormat& format) {
    if (file.Seek(0))
        file.Truncate();
    WriteAt(file, 0, PlainHeader{{kRiff, kRiffSizeWithoutData}, kWave, {kFormat, sizeof format}, format, {kData, 0}});
}

void PatchWavSizes(uint64_t dataSize, platform::File& file) {
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(dataSize, UINT32_MAX - kRiffSizeWithoutData));
    WriteAt(file, offsetof(PlainHeader, dataChunk.size), size);
    WriteAt(file, offsetof(PlainHeader, riff.size), size + kRiffSizeWithoutData);
}

}  // namespace zelmo

#include "common/WavHeader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "common/Exception.h"
#include "common/Format.h"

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

/// The format chunk that files of more than 16 bits or 2 channels have. The readers do not take it, but its words
/// tell a host what the file holds.
struct ExtensibleFormat {
    static constexpr uint16_t kTag = 0xFFFE;

    WavFormat base;
    uint16_t extraSize;
    uint16_t validBitsPerSample;
    uint32_t channelMask;
    uint32_t subFormatTag;  ///< the first field of the sub-format's GUID
    std::array<uint8_t, 12> restOfSubFormat;
};
static_assert(sizeof(ExtensibleFormat) == 40);

using ReadAt = FunctionRef<bool(uint64_t offset, void* target, size_t size)>;

struct Layout {
    std::optional<WavFormat> format;
    uint64_t dataStart;
    uint32_t dataSize;
};

/// What kept FindData from the data.
enum class Obstacle {
    NotWave,          ///< the file does not begin with the RIFF and WAVE tags
    FormatChunkSize,  ///< a format chunk of a size that the readers do not take
    NoData,           ///< the chunks end, or are cut short, before the data chunk
};

struct Refusal {
    Obstacle obstacle = Obstacle::NoData;
    uint64_t formatOffset = 0;
    uint32_t formatSize = 0;
};

/// Walks the chunks up to the data. readAt fills its target from an offset, or says that it cannot.
std::optional<Layout> FindData(ReadAt readAt, Refusal* refusal = nullptr) {
    Refusal ignored;
    Refusal& why = refusal ? *refusal : ignored;
    Chunk chunk{};
    Tag wave{};
    if (!readAt(0, &chunk, sizeof chunk) || chunk.id != kRiff || !readAt(sizeof chunk, &wave, sizeof wave) ||
        wave != kWave) {
        why.obstacle = Obstacle::NotWave;
        return std::nullopt;
    }

    std::optional<WavFormat> format;
    for (uint64_t offset = sizeof chunk + sizeof wave; readAt(offset, &chunk, sizeof chunk); offset += chunk.size) {
        offset += sizeof chunk;
        if (chunk.id == kData)
            return Layout{format, offset, chunk.size};
        if (chunk.id == kFormat) {
            if (chunk.size != sizeof(WavFormat) && chunk.size != kExtendedFormatSize) {
                why = {Obstacle::FormatChunkSize, offset, chunk.size};
                return std::nullopt;
            }
            if (!readAt(offset, &format.emplace(), sizeof(WavFormat)))
                break;
        }
    }
    why.obstacle = Obstacle::NoData;
    return std::nullopt;
}

std::string Explain(ReadAt readAt, const Refusal& refusal) {
    switch (refusal.obstacle) {
        case Obstacle::NotWave:
            return "does not begin as a RIFF WAVE file does";
        case Obstacle::FormatChunkSize:
            if (ExtensibleFormat extensible{}; refusal.formatSize == sizeof extensible &&
                                               readAt(refusal.formatOffset, &extensible, sizeof extensible) &&
                                               extensible.base.formatTag == ExtensibleFormat::kTag) {
                WavFormat format = extensible.base;
                format.formatTag = static_cast<uint16_t>(extensible.subFormatTag);
                return FormatStdString("is in the extensible form of WAV (%s), which is not read",
                                       DescribeWavFormat(format).c_str());
            }
            return FormatStdString("has a format chunk of %u bytes, where only those of 16 or 18 are read",
                                   refusal.formatSize);
        case Obstacle::NoData:
            break;
    }
    return "ends before its data chunk";
}

auto FileReader(platform::File& file, uint64_t start) {
    return [&file, start](uint64_t offset, void* target, size_t size) {
        return file.Seek(start + offset) && file.Read(target, size) == size;
    };
}

auto ImageReader(std::span<const uint8_t> image) {
    return [image](uint64_t offset, void* target, size_t size) {
        if (offset + size > image.size())
            return false;
        std::memcpy(target, &image[offset], size);
        return true;
    };
}

template <class Record>
void WriteAt(platform::File& file, uint64_t offset, const Record& record) {
    if (!file.Seek(offset) || file.Write(&record, sizeof record) != sizeof record)
        Throw("cannot write wav header to file");
}

}  // namespace

std::optional<WavHeader> ReadWavHeader(platform::File& file) {
    const auto layout = FindData(FileReader(file, file.Position()));
    if (!layout)
        return std::nullopt;
    return WavHeader{layout->format.value_or(WavFormat{}), layout->dataSize};
}

std::optional<WavImage> ParseWavImage(std::span<const uint8_t> image) {
    const auto layout = FindData(ImageReader(image));
    if (!layout || !layout->format || layout->dataStart + layout->dataSize > image.size())
        return std::nullopt;
    return WavImage{*layout->format, image.subspan(layout->dataStart, layout->dataSize)};
}

std::string DescribeWavFormat(const WavFormat& format) {
    constexpr std::pair<uint16_t, const char*> kSampleNames[] = {
        {WavTag::Pcm, "PCM"}, {WavTag::Float, "IEEE float"}, {WavTag::ALaw, "A-law"}, {WavTag::MuLaw, "mu-law"}};
    constexpr std::pair<uint16_t, const char*> kCodecNames[] = {{WavTag::G723, "G.723.1"}, {WavTag::G729, "G.729"}};
    std::string encoding = FormatStdString("format tag %u", format.formatTag);
    for (const auto& [tag, name] : kSampleNames) {
        if (tag == format.formatTag)
            encoding = FormatStdString("%u-bit %s", format.bitsPerSample, name);
    }
    for (const auto& [tag, name] : kCodecNames) {
        if (tag == format.formatTag)
            encoding = name;
    }
    return FormatStdString("%s, %u channel%s at %u Hz", encoding.c_str(), format.channels,
                           format.channels == 1 ? "" : "s", format.samplesPerSecond);
}

std::string ExplainRefusedWavHeader(platform::File& file) {
    const auto readAt = FileReader(file, 0);
    Refusal refusal;
    FindData(readAt, &refusal);
    return Explain(readAt, refusal);
}

std::string ExplainRefusedWavImage(std::span<const uint8_t> image) {
    const auto readAt = ImageReader(image);
    Refusal refusal;
    const auto layout = FindData(readAt, &refusal);
    if (!layout)
        return Explain(readAt, refusal);
    return layout->format ? "has a data chunk that is longer than the image" : "has its data before its format chunk";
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

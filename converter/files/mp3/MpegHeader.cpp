#include "converter/files/mp3/MpegHeader.h"

#include <array>
#include <cstring>

namespace zelmo {
namespace {

using Version = MpegHeader::Version;
using Layer = MpegHeader::Layer;

constexpr int kLowestBitrateIndex = 1;
constexpr int kHighestBitrateIndex = 14;

/// In kbit/s, by layer and bitrate index.
using BitrateTable = std::array<std::array<int, kHighestBitrateIndex + 1>, 3>;
constexpr BitrateTable kMpeg1Bitrates{{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
constexpr BitrateTable kMpeg2Bitrates{{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

/// In Hz, by version and sampling index.
constexpr std::array<std::array<int, 3>, 3> kSampleRates{
    {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}}};

constexpr int kMonoMode = 3;
constexpr size_t kCrcBytes = 2;
constexpr size_t kTagNameBytes = 4;
/// Where a Xing tag says that it holds a frame count or a byte count: the last byte of its big-endian flags.
constexpr size_t kXingFlagsOffset = 7;
constexpr uint8_t kXingCountFlags = 0x03;

Version VersionOf(uint8_t secondByte) {
    if (!(secondByte & 0x10))
        return Version::Mpeg25;
    return secondByte & 0x08 ? Version::Mpeg1 : Version::Mpeg2;
}

size_t SideInformationBytes(const MpegHeader& header) {
    if (header.layer != Layer::III)
        return 0;
    if (header.version == Version::Mpeg1)
        return header.channels == 1 ? 17 : 32;
    return header.channels == 1 ? 9 : 17;
}

}  // namespace

bool StartsWithMpegSync(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] >= 0xE0;
}

std::optional<MpegHeader> MpegHeader::Parse(std::span<const uint8_t> bytes) {
    if (bytes.size() < kMpegHeaderBytes || !StartsWithMpegSync(bytes))
        return std::nullopt;
    const int layerBits = bytes[1] >> 1 & 3;
    const int bitrateIndex = bytes[2] >> 4;
    const int samplingIndex = bytes[2] >> 2 & 3;
    if (layerBits == 0 || bitrateIndex < kLowestBitrateIndex || bitrateIndex > kHighestBitrateIndex ||
        samplingIndex == 3)
        return std::nullopt;
    const Version version = VersionOf(bytes[1]);
    return MpegHeader{.version = version,
                      .layer = static_cast<Layer>(3 - layerBits),
                      .hasCrc = !(bytes[1] & 1),
                      .padded = (bytes[2] & 2) != 0,
                      .bitrateIndex = bitrateIndex,
                      .sampleRate = kSampleRates[static_cast<size_t>(version)][samplingIndex],
                      .channels = bytes[3] >> 6 == kMonoMode ? 1 : 2};
}

int MpegHeader::FrameSamples() const {
    if (layer == Layer::I)
        return 384;
    return layer == Layer::III && version != Version::Mpeg1 ? 576 : 1152;
}

int MpegHeader::FrameBytes() const {
    const BitrateTable& bitrates = version == Version::Mpeg1 ? kMpeg1Bitrates : kMpeg2Bitrates;
    const int bitsPerSecond = 1000 * bitrates[static_cast<size_t>(layer)][bitrateIndex];
    // A frame is a whole number of slots, and padding adds one.
    const int slotBytes = layer == Layer::I ? 4 : 1;
    const int slots = FrameSamples() / (8 * slotBytes) * bitsPerSecond / sampleRate;
    return (slots + padded) * slotBytes;
}

int ParseMpegFrameHeader(const uint8_t* bytes, size_t available, bool* tagged) {
    std::optional<MpegHeader> header = MpegHeader::Parse({bytes, available});
    if (!header || available < kMpegProbeBytes)
        return -1;
    const uint8_t* tag = bytes + kMpegHeaderBytes + (header->hasCrc ? kCrcBytes : 0) + SideInformationBytes(*header);
    const bool xing = std::memcmp(tag, "Xing", kTagNameBytes) == 0;
    if (xing && !(tag[kXingFlagsOffset] & kXingCountFlags))
        return -1;
    if (xing || std::memcmp(tag, "VBRI", kTagNameBytes) == 0) {
        header->bitrateIndex = header->padded ? kHighestBitrateIndex : kLowestBitrateIndex;
        if (tagged)
            *tagged = true;
    }
    return header->FrameBytes();
}

}  // namespace zelmo

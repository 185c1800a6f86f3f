// The header of a WAV file. The readers never throw: whatever is damaged or cut short gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/File.h"

namespace zelmo {

namespace WavTag {
inline constexpr uint16_t Pcm = 1;
inline constexpr uint16_t Float = 3;
inline constexpr uint16_t ALaw = 6;
inline constexpr uint16_t MuLaw = 7;
inline constexpr uint16_t G723 = 66;
inline constexpr uint16_t G729 = 131;
}  // namespace WavTag

/// The format chunk, as it stands in the file.
struct WavFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;

    bool operator==(const WavFormat&) const = default;
};

inline constexpr WavFormat kALawFormat{WavTag::ALaw, 1, 8000, 8000, 1, 8};
inline constexpr WavFormat kMuLawFormat{WavTag::MuLaw, 1, 8000, 8000, 1, 8};

/// 16-bit mono.
constexpr WavFormat PcmFormat(uint32_t samplesPerSecond) {
    return {WavTag::Pcm, 1, samplesPerSecond, 2 * samplesPerSecond, 2, 16};
}

struct WavHeader {
    WavFormat format;   ///< all zero when no format chunk comes before the data
    uint32_t dataSize;  ///< as declared, whatever the file holds
};

struct WavImage {
    WavFormat format;
    std::span<const uint8_t> data;  ///< inside the image
};

/// Reads from the current position up to the first data byte.
std::optional<WavHeader> ReadWavHeader(platform::File& file);

/// Requires a format chunk, and after it a data chunk that fits the image.
std::optional<WavImage> ParseWavImage(std::span<const uint8_t> image);

/// In words for the log, as "16-bit PCM, 1 channel at 44100 Hz".
std::string DescribeWavFormat(const WavFormat& format);
/// Why ReadWavHeader refuses the file, read from its start, in words for the log: "ends before its data chunk".
std::string ExplainRefusedWavHeader(platform::File& file);
/// The same for ParseWavImage.
std::string ExplainRefusedWavImage(std::span<const uint8_t> image);

/// Empties the file and writes the 44-byte header of a file without data.
void WriteWavHeader(platform::File& file, const WavFormat& format);

/// Completes that header once the data is written. A size beyond what it can hold is stored as the largest.
void PatchWavSizes(uint64_t dataSize, platform::File& file);

}  // namespace zelmo

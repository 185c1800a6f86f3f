// The frame header of MPEG audio: ISO/IEC 11172-3, ISO/IEC 13818-3, and the low rates of MPEG-2.5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zelmo {

constexpr size_t kMpegHeaderBytes = 4;
/// How much of a frame's start is looked at to describe the frame. The frame itself may be shorter.
constexpr size_t kMpegProbeBytes = 156;

struct MpegHeader {
    enum class Version { Mpeg1, Mpeg2, Mpeg25 };
    enum class Layer { I, II, III };

    /// Empty unless the bytes start with a valid header. Free format, which names no bitrate, is not supported.
    static std::optional<MpegHeader> Parse(std::span<const uint8_t> bytes);

    /// Of the whole frame, with its header.
    int FrameBytes() const;
    /// Per channel.
    int FrameSamples() const;

    Version version;
    Layer layer;
    bool hasCrc;
    bool padded;
    int bitrateIndex;
    int sampleRate;
    int channels;
};

/// Whether the bytes start with the eleven ones that open every frame.
bool StartsWithMpegSync(std::span<const uint8_t> bytes);

/// The length of the frame that starts the bytes, or -1 when there is no usable one or fewer than kMpegProbeBytes.
/// A frame that carries a Xing or VBRI tag instead of audio sets *tagged, unless null. It gets the length of an
/// extreme bitrate, which does not lead to the next frame, so that the search for the first frame passes over it.
int ParseMpegFrameHeader(const uint8_t* bytes, size_t available, bool* tagged);

}  // namespace zelmo

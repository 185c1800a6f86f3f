#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stack/NetworkOrder.h"

namespace zelmo::stack {

/// A mono audio format.
struct CodecInfo {
    int payloadType = 0;
    std::string encodingName;
    int clockRate = 0;
};

struct CodecParameters {
    int clockRate = 0;
    int bitRate = 0;
    int frameMs = 0;

    size_t MaxFrameSize() const { return bitRate * frameMs / 8000; }
    int FrameSamples() const { return frameMs * clockRate / 1000; }
};

/// What a stream needs to know of a format's frames. It has no state, so any thread may use it.
class Codec {
public:
    virtual ~Codec() = default;

    /// Splits a payload into consecutive frames, at most as many as there is room for, and returns their number.
    virtual size_t Parse(ByteSpan payload, std::span<ByteSpan> frames) const = 0;

    /// Whether a frame carries nothing that a listener would miss, which makes it the first to go when delay is shed.
    virtual bool IsSilence(ByteSpan /*frame*/) const { return false; }
};

class CodecFactory {
public:
    virtual ~CodecFactory() = default;

    virtual std::vector<CodecInfo> Codecs() const = 0;
    virtual CodecParameters DefaultParameters(const CodecInfo& info) const = 0;
    virtual std::unique_ptr<Codec> CreateCodec(const CodecInfo& info) const = 0;
};

}  // namespace zelmo::stack

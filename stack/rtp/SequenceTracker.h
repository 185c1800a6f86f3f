#pragma once

#include <cstdint>
#include <optional>

#include "stack/rtp/RtpPacket.h"

namespace zelmo::stack {

/// How a packet stands to those before it.
enum class Arrival {
    First,     ///< It starts a sequence: the first packet, a new source, or a source that has restarted.
    InOrder,   ///< It follows the newest packet directly.
    AfterGap,  ///< It is the newest, and some before it are missing.
    Late,      ///< It was overtaken, or is a duplicate.
    Stray,     ///< It is far out of sequence. If its successor comes too, the source has restarted.
};

/// Validates the sequence numbers of one source at a time, as in RFC 3550 appendix A.1. There is no probation: it
/// would cost the first audio of every call.
class SequenceTracker {
public:
    Arrival Track(const RtpHeader& header);

    std::optional<uint32_t> Source() const { return source_; }
    /// With the count of wraps in the upper 16 bits.
    uint32_t Highest() const { return highest_; }
    uint32_t Expected() const { return highest_ - first_ + 1; }
    uint32_t Received() const { return received_; }

private:
    Arrival Start(const RtpHeader& header);

    std::optional<uint32_t> source_;
    uint32_t first_ = 0;
    uint32_t highest_ = 0;
    uint32_t received_ = 0;
    std::optional<uint16_t> afterStray_;
};

}  // namespace zelmo::stack

#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace zelmo::stack {

/// RTP and RTCP count their lengths in words of this many bytes.
inline constexpr size_t kWord = 4;

using ByteSpan = std::span<const uint8_t>;

inline uint16_t Read16(ByteSpan bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

inline uint32_t Read32(ByteSpan bytes, size_t offset) {
    return uint32_t{Read16(bytes, offset)} << 16 | Read16(bytes, offset + 2);
}

/// Appends big-endian fields to a buffer that the caller has made large enough.
class PacketWriter {
public:
    explicit PacketWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}

    void Put8(uint32_t value) { buffer_[size_++] = static_cast<uint8_t>(value); }
    void Put16(uint32_t value) {
        Put8(value >> 8);
        Put8(value);
    }
    void Put32(uint32_t value) {
        Put16(value >> 16);
        Put16(value);
    }
    void Put(ByteSpan bytes) {
        std::copy(bytes.begin(), bytes.end(), buffer_.data() + size_);
        size_ += bytes.size();
    }

    ByteSpan Written() const { return buffer_.first(size_); }

private:
    std::span<uint8_t> buffer_;
    size_t size_ = 0;
};

}  // namespace zelmo::stack

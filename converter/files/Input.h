// The bytes that a reader decodes, so that each format is written once for files and for their images in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/WavHeader.h"
#include "platform/File.h"

namespace zelmo {

/// Compares ASCII letters without regard to case, whatever the locale.
bool EndsWithNoCase(std::string_view text, std::string_view ending);

/// Bytes that are consumed from the first to the last.
class Input {
public:
    virtual ~Input() = default;

    /// At the start of a WAV file, narrows the input to the data chunk. Empty when there is no valid header.
    virtual std::optional<WavFormat> EnterWavData() = 0;

    /// The next bytes, fewer than asked for only at the end. They stay valid until the next Peek or Take.
    std::span<const uint8_t> Peek(size_t count);
    /// The same, moving on behind them.
    std::span<const uint8_t> Take(size_t count);
    /// Moves on behind bytes that Peek has shown.
    void Skip(size_t count) { position_ += count; }
    /// From the start of the file.
    uint64_t Position() const { return position_; }

protected:
    /// Up to count bytes from the position on.
    virtual std::span<const uint8_t> Fetch(size_t count) = 0;

    uint64_t position_ = 0;
    uint64_t end_ = UINT64_MAX;
};

class FileInput final : public Input {
public:
    /// A failed read raises the text.
    FileInput(platform::File file, const char* readFailed);

    std::optional<WavFormat> EnterWavData() override;
    /// The same, but a data size of 0 marks a recording that was never finished, whose data last to the file's end.
    std::optional<WavFormat> EnterRecordedWavData();

private:
    std::span<const uint8_t> Fetch(size_t count) override;
    void Refill(size_t size);

    platform::File file_;
    const char* readFailed_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    bool bufferReachesEnd_ = false;
};

class MemoryInput final : public Input {
public:
    explicit MemoryInput(std::span<const uint8_t> image);

    std::optional<WavFormat> EnterWavData() override;

private:
    std::span<const uint8_t> Fetch(size_t count) override { return image_.subspan(position_, count); }

    std::span<const uint8_t> image_;
};

}  // namespace zelmo

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/WavHeader.h"
#include "converter/files/AudioFile.h"
#include "converter/files/OpenState.h"
#include "platform/File.h"

namespace zelmo {

/// All that the WAV writers have in common. A format adds its texts, its header and the coding of a block.
///
/// Data reach the file in large pieces, so a failed write may show only at a later Write or at Close. The header then
/// still gets the size of what was written.
class FileEncoder : public AudioFileEncoder {
public:
    ~FileEncoder() override;

    void Create(const std::string& path, FrameInfo& io) final;
    void Write(const int16_t* pcm) final;
    void Close() final;
    /// For the formats without frames.
    int GetFrameSize() const override { return kDefaultBlockSamples; }

protected:
    explicit FileEncoder(const FileTexts& texts) : texts_(texts), state_(texts.state) {}

    /// Prepares for a new file: settles io, and returns the format for the header.
    virtual WavFormat Start(FrameInfo& io) = 0;
    /// Adds the coded block to the data.
    virtual void Encode(std::span<const int16_t> block, std::vector<uint8_t>& data) = 0;

private:
    static constexpr int kDefaultBlockSamples = 128;

    struct Output {
        /// False when not all pending bytes could be written.
        bool Flush();

        platform::File file;
        size_t blockSamples;
        std::vector<uint8_t> pending{};
        uint64_t dataBytes = 0;
    };

    FileTexts texts_;
    OpenState<Output> state_;
};

}  // namespace zelmo

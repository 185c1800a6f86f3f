// WAV files of G.723.1 or G.729: the frames of the stream codecs, back to back.
#pragma once

#include <memory>

#include "converter/codecs/AudioCodec.h"
#include "converter/files/FileDecoder.h"
#include "converter/files/FileEncoder.h"

namespace zelmo {

/// All that differs between the files of the two codecs.
struct FramedFileKind;

class FramedFileEncoder : public FileEncoder {
public:
    bool SupportsFormatTag(int formatTag) const final;
    int GetFrameSize() const final;

protected:
    explicit FramedFileEncoder(const FramedFileKind& kind);

private:
    WavFormat Start(FrameInfo& io) final;
    void Encode(std::span<const int16_t> block, std::vector<uint8_t>& data) final;

    const FramedFileKind& kind_;
    std::unique_ptr<AudioEncoder> encoder_;
};

/// Knows its files by the format tag alone. A frame that is cut off ends the audio.
class FramedFileDecoder : public FileDecoder {
protected:
    explicit FramedFileDecoder(const FramedFileKind& kind);

private:
    SampleReaderPtr Recognise(const std::string& name, FileInput& input, FrameInfo& io) final;

    const FramedFileKind& kind_;
};

struct G723FileEncoder final : FramedFileEncoder {
    G723FileEncoder();
};

struct G729FileEncoder final : FramedFileEncoder {
    G729FileEncoder();
};

struct G723FileDecoder final : FramedFileDecoder {
    G723FileDecoder();
};

struct G729FileDecoder final : FramedFileDecoder {
    G729FileDecoder();
};

}  // namespace zelmo

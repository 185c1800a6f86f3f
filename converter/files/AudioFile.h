// What the conversion asks of file writers and readers. All of them take or give 16-bit mono PCM, serve one thread at
// a time, raise Exception for errors, and close quietly when they are destroyed.
#pragma once

#include <cstdint>
#include <string>

namespace zelmo {

/// The blocks that a reader or a writer exchanges with the conversion.
struct FrameInfo {
    int32_t frameSamples;
    int32_t sampleRate;

    bool operator==(const FrameInfo&) const = default;
};

class AudioFileEncoder {
public:
    virtual ~AudioFileEncoder() = default;

    virtual bool SupportsFormatTag(int formatTag) const = 0;
    /// Opens the file and writes its header. io is a proposal, which is changed to what the writer takes.
    virtual void Create(const std::string& path, FrameInfo& io) = 0;
    /// Takes one whole block.
    virtual void Write(const int16_t* pcm) = 0;
    /// Completes the file.
    virtual void Close() = 0;
    /// The block size that a conversion starts from.
    virtual int GetFrameSize() const = 0;
};

class AudioFileDecoder {
public:
    virtual ~AudioFileDecoder() = default;

    /// False when the file is not in this reader's format. Otherwise io receives the file's sample rate, and the
    /// block size if the format has one of its own.
    virtual bool Open(const std::string& path, FrameInfo& io) = 0;
    /// Gives up to one block; no samples mark the end.
    virtual void Read(int16_t* pcm, int* samplesOut) = 0;
    virtual void Close() = 0;
};

/// The same for the image of a file, which must outlive the reader. The name only tells the format by its ending.
class AudioFileMemoryDecoder {
public:
    virtual ~AudioFileMemoryDecoder() = default;

    virtual bool Open(const std::string& fileName, const void* data, unsigned size, FrameInfo& io) = 0;
    virtual void Read(int16_t* pcm, int* samplesOut) = 0;
    virtual void Close() = 0;
};

}  // namespace zelmo

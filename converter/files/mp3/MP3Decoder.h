#pragma once

#include <cstdint>
#include <string>

#include "common/WavHeader.h"
#include "converter/files/Input.h"
#include "converter/files/mp3/Mp3Library.h"
#include "platform/Library.h"

namespace zelmo {

/// Decodes one MPEG audio stream through mp3dec.dll, which stays loaded for as long as this object lives.
/// That library has a single state, so a process has one MP3Decoder at a time, used by the thread that created it.
class MP3Decoder {
public:
    /// What a stream decodes to.
    struct Output {
        WavFormat format;
        int frameBytes;  ///< the same for every frame
    };

    /// The folder, an absolute path, is where mp3dec.dll lies; it is looked for nowhere else.
    explicit MP3Decoder(const std::string& moduleFolder);

    /// Move the input to its first frame and begin the stream.
    Output OpenFile(FileInput& input);
    Output OpenMemory(MemoryInput& input);

    /// False at the end of the stream, which a cut-off frame or a few trailing bytes also mark.
    bool DecodeFrameFromFile(FileInput& input, int16_t* pcm);
    /// The same, but an image ends as soon as fewer than kMpegProbeBytes remain.
    bool DecodeFrameFromMemory(MemoryInput& input, int16_t* pcm);

private:
    /// Being the process's one decoder.
    struct Claim {
        Claim();
        Claim(const Claim&) = delete;
        ~Claim();
    };

    void CheckThread() const;
    Output Start(Input& input);
    /// Fills info_ for the frame that starts the input.
    void DescribeFrame(Input& input);
    bool DecodeFrame(Input& input, int16_t* pcm, size_t leastBytes);

    Claim claim_;
    platform::Library library_;
    uint32_t creatorThread_;
    int expectedOutputSize_ = 0;
    Mp3DecodeInfo info_{};
    decltype(&mp3DecodeInit) init_ = nullptr;
    decltype(&mp3GetDecodeInfo) getDecodeInfo_ = nullptr;
    decltype(&mp3DecodeStart) start_ = nullptr;
    decltype(&mp3DecodeFrame) decodeFrame_ = nullptr;
};

}  // namespace zelmo

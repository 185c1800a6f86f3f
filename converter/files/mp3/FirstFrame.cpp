#include "converter/files/mp3/FirstFrame.h"

#include "common/Exception.h"
#include "converter/files/mp3/MpegHeader.h"

namespace zelmo {
namespace {

constexpr int kChainFrames = 5;
constexpr int kLongestFrame = 5000;

/// The length of the chain of frames that starts the input; 0 when it breaks.
size_t MeasureChain(Input& input) {
    size_t length = 0;
    for (int frame = 0; frame < kChainFrames; ++frame) {
        const std::span<const uint8_t> bytes = input.Peek(length + kMpegProbeBytes);
        if (bytes.size() < length + kMpegProbeBytes)
            Throw(kUnreadableMp3);
        const int frameBytes = ParseMpegFrameHeader(&bytes[length], kMpegProbeBytes, nullptr);
        if (frameBytes <= 0 || frameBytes > kLongestFrame)
            return 0;
        length += frameBytes;
    }
    return length;
}

/// Moves the input to the first chain, and returns its length.
size_t FindChain(Input& input) {
    for (;; input.Skip(1)) {
        if (const size_t length = MeasureChain(input))
            return length;
    }
}

}  // namespace

void FindFirstMpegFrameInMemory(MemoryInput& input) {
    const size_t length = FindChain(input);
    if (input.Peek(length).size() < length)
        Throw(kUnreadableMp3);
}

void FindFirstMpegFrameInFile(FileInput& input) {
    FindChain(input);
}

}  // namespace zelmo

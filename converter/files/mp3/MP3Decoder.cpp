#include "converter/files/mp3/MP3Decoder.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "common/Exception.h"
#include "common/Format.h"
#include "converter/files/mp3/FirstFrame.h"
#include "converter/files/mp3/MpegHeader.h"
#include "platform/Thread.h"

namespace zelmo {
namespace {

/// Up to this many bytes behind the last frame are taken for a tag.
constexpr size_t kLongestTrailer = 255;

std::atomic<bool> decoderExists = false;

}  // namespace

MP3Decoder::Claim::Claim() {
    if (decoderExists.exchange(true))
        Throw("cannot create second instance of MP3Decoder");
}

MP3Decoder::Claim::~Claim() {
    decoderExists = false;
}

MP3Decoder::MP3Decoder(const std::string& moduleFolder)
    : library_(platform::Library::LoadFrom(moduleFolder, "mp3dec.dll")), creatorThread_(platform::CurrentThreadId()) {
    if (!library_.IsLoaded())
        Throw("cannot load library \"mp3dec.dll\"");
    if (!library_.Find("mp3DecodeInit", init_) || !library_.Find("mp3GetDecodeInfo", getDecodeInfo_) ||
        !library_.Find("mp3DecodeStart", start_) || !library_.Find("mp3DecodeFrame", decodeFrame_))
        Throw("invalid library \"mp3dec.dll\"\r\nGetProcAddress() failed");
    init_();
}

MP3Decoder::Output MP3Decoder::OpenFile(FileInput& input) {
    CheckThread();
    FindFirstMpegFrameInFile(input);
    return Start(input);
}

MP3Decoder::Output MP3Decoder::OpenMemory(MemoryInput& input) {
    CheckThread();
    FindFirstMpegFrameInMemory(input);
    return Start(input);
}

bool MP3Decoder::DecodeFrameFromFile(FileInput& input, int16_t* pcm) {
    return DecodeFrame(input, pcm, kMpegHeaderBytes);
}

bool MP3Decoder::DecodeFrameFromMemory(MemoryInput& input, int16_t* pcm) {
    return DecodeFrame(input, pcm, kMpegProbeBytes);
}

void MP3Decoder::CheckThread() const {
    const uint32_t thread = platform::CurrentThreadId();
    if (thread != creatorThread_)
        Throw(FormatString("invalid thread #%i operated MP3Decoder (creator thread = #%i)", thread, creatorThread_));
}

MP3Decoder::Output MP3Decoder::Start(Input& input) {
    DescribeFrame(input);
    init_();
    start_(&info_);
    expectedOutputSize_ = info_.outputSize;
    const auto blockAlign = static_cast<uint16_t>(info_.bitsPerSample / 8 * info_.channels);
    const auto sampleRate = static_cast<uint32_t>(info_.sampleRate);
    return {{WavTag::Pcm, static_cast<uint16_t>(info_.channels), sampleRate, sampleRate * blockAlign, blockAlign,
             static_cast<uint16_t>(info_.bitsPerSample)},
            expectedOutputSize_};
}

void MP3Decoder::DescribeFrame(Input& input) {
    // The last frames of a file may be shorter than what the library wants to see.
    std::array<uint8_t, kMpegProbeBytes> probe{};
    std::ranges::copy(input.Peek(probe.size()), probe.begin());
    if (!getDecodeInfo_(probe.data(), probe.size(), &info_))
        Throw("cannot decode MP3 file: GetDecodeInfo() failed");
}

bool MP3Decoder::DecodeFrame(Input& input, int16_t* pcm, size_t leastBytes) {
    CheckThread();
    const uint64_t position = input.Position();
    const std::span<const uint8_t> ahead = input.Peek(kLongestTrailer + 1);
    if (ahead.size() < leastBytes)
        return false;
    if (!StartsWithMpegSync(ahead)) {
        if (ahead.size() <= kLongestTrailer)
            return false;
        Throw(FormatString("error in MP3 file: invalid syncword at position %i", position));
    }
    DescribeFrame(input);
    if (info_.outputSize != expectedOutputSize_)
        Throw(FormatString("error in MP3 file: invalid frame output size at position %i", position));
    const std::span<const uint8_t> frame = input.Take(info_.inputSize);
    if (frame.size() < static_cast<size_t>(info_.inputSize))
        return false;
    decodeFrame_(&info_, frame.data(), pcm);
    return true;
}

}  // namespace zelmo

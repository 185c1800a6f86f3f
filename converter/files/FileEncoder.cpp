#include "converter/files/FileEncoder.h"

#include <new>

#include "common/Format.h"

namespace zelmo {
namespace {

constexpr size_t kFlushBytes = 64 * 1024;
/// The header's RIFF size, which has 32 bits, counts 36 bytes besides the data.
constexpr uint64_t kLargestDataBytes = UINT32_MAX - 36;

}  // namespace

FileEncoder::~FileEncoder() {
    try {
        if (state_.IsOpen())
            (void)Attempt([this] { FileEncoder::Close(); });
    } catch (const std::bad_alloc&) {
        // There was no memory even for an error that would have been ignored.
    }
}

void FileEncoder::Create(const std::string& path, FrameInfo& io) {
    state_.RequireClosed();
    const WavFormat format = Start(io);
    platform::File file = platform::File::OpenForWriting(path);
    if (!file.IsOpen())
        Throw(FormatString(texts_.cannotOpen, path));
    WriteWavHeader(file, format);
    state_.Open({.file = std::move(file), .blockSamples = static_cast<size_t>(io.frameSamples)});
}

void FileEncoder::Write(const int16_t* pcm) {
    Output& output = state_.Get();
    Encode({pcm, output.blockSamples}, output.pending);
    if (output.pending.size() >= kFlushBytes && !output.Flush())
        Throw(texts_.transferFailed);
}

void FileEncoder::Close() {
    Output output = state_.Close();
    const bool flushed = output.Flush();
    PatchWavSizes(output.dataBytes, output.file);
    if (!flushed)
        Throw(texts_.transferFailed);
}

bool FileEncoder::Output::Flush() {
    const bool fits = dataBytes + pending.size() <= kLargestDataBytes;
    const size_t written = fits ? file.Write(pending.data(), pending.size()) : 0;
    const bool complete = written == pending.size();
    dataBytes += written;
    pending.clear();
    return complete;
}

}  // namespace zelmo

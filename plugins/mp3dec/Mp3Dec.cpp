// mp3dec.dll on mpg123. Frames are fed one by one to a single decoder, which keeps the bit reservoir between them.
#include <mpg123.h>

#include <cstring>
#include <memory>

#include "converter/files/mp3/Mp3Library.h"
#include "converter/files/mp3/MpegHeader.h"

using zelmo::Mp3DecodeInfo;

namespace {

using Decoder = std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)>;

/// Null when memory ran out.
Decoder decoder(nullptr, mpg123_delete);

/// Every frame must give its own samples at once: no waiting for the next header, no swallowed or trimmed frames.
constexpr long kFrameByFrame =
    MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME | MPG123_IGNORE_STREAMLENGTH | MPG123_NO_RESYNC;

Decoder CreateDecoder() {
    Decoder created(mpg123_new(nullptr, nullptr), mpg123_delete);
    const bool ready =
        created && mpg123_param(created.get(), MPG123_FLAGS, kFrameByFrame, 0) == MPG123_OK &&
        mpg123_format_none(created.get()) == MPG123_OK &&
        mpg123_format2(created.get(), /*any rate*/ 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    if (!ready)
        created.reset();
    return created;
}

/// Forgets all input so far.
bool Restart() {
    return decoder && mpg123_open_feed(decoder.get()) == MPG123_OK;
}

bool Decode(const Mp3DecodeInfo& info, const uint8_t* frame, int16_t* pcm) {
    if (!decoder || mpg123_feed(decoder.get(), frame, info.inputSize) != MPG123_OK)
        return false;
    unsigned char* decoded = nullptr;
    size_t size = 0;
    int result = mpg123_decode_frame(decoder.get(), nullptr, &decoded, &size);
    if (result == MPG123_NEW_FORMAT)
        result = mpg123_decode_frame(decoder.get(), nullptr, &decoded, &size);
    if (result != MPG123_OK || size != static_cast<size_t>(info.outputSize))
        return false;
    std::memcpy(pcm, decoded, size);
    return true;
}

}  // namespace

int mp3DecodeInit() {
    if (!decoder)
        decoder = CreateDecoder();
    return decoder != nullptr;
}

int mp3GetDecodeInfo(const uint8_t* bytes, int size, Mp3DecodeInfo* info) {
    const auto header = zelmo::MpegHeader::Parse({bytes, static_cast<size_t>(size)});
    // This is the only result that the converter looks at, so it also tells of a missing decoder.
    if (!header || !decoder)
        return 0;
    *info = {};
    info->channels = header->channels;
    info->bitsPerSample = 16;
    info->sampleRate = header->sampleRate;
    info->outputSize = header->FrameSamples() * header->channels * static_cast<int>(sizeof(int16_t));
    info->inputSize = header->FrameBytes();
    return 1;
}

int mp3DecodeStart(Mp3DecodeInfo* /*info*/) {
    return Restart();
}

int mp3DecodeFrame(Mp3DecodeInfo* info, const uint8_t* frame, int16_t* pcm) {
    if (Decode(*info, frame, pcm))
        return 1;
    // A damaged frame is silence, and what mpg123 kept of it must not put the following frames out of step.
    std::memset(pcm, 0, info->outputSize);
    if ((decoder && mpg123_errcode(decoder.get()) == MPG123_OUT_OF_MEM) || !Restart())
        decoder.reset();
    return 0;
}

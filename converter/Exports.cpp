// The eight functions of libZelmo.AudioConvertor.so. No error leaves them as an exception.
#include <cxxabi.h>

#include <new>

#include "common/Exception.h"
#include "converter/Conversion.h"
#include "converter/codecs/G711Stream.h"
#include "converter/codecs/G723Stream.h"
#include "converter/codecs/G729Stream.h"
#include "interfaces/AudioConvertor.h"

using namespace zelmo;

namespace {

/// Null when memory runs out.
template <class Codec>
Codec* Create(int* frameSamples) {
    try {
        auto* codec = new Codec;
        if (frameSamples)
            *frameSamples = codec->GetFrameSize();
        return codec;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <class Base, class Pcmu, class G723, class Pcma, class G729>
Base* CreateFor(int payloadType, int* frameSamples) {
    switch (payloadType) {
        case PayloadType::Pcmu:
            return Create<Pcmu>(frameSamples);
        case PayloadType::G723:
            return Create<G723>(frameSamples);
        case PayloadType::Pcma:
            return Create<Pcma>(frameSamples);
        case PayloadType::G729:
            return Create<G729>(frameSamples);
        default:
            return nullptr;
    }
}

void Tell(ConvertErrorCallback onError, const char* message) {
    try {
        if (onError)
            onError(message);
    } catch (const abi::__forced_unwind&) {
        throw;  // The thread is being cancelled, which must not be stopped.
    } catch (...) {
        // The callback's own trouble does not change the result.
    }
}

/// By the time of the callback the conversion has let go of its files and of the MP3 decoder.
int RunConversion(ConvertErrorCallback onError, Action conversion) {
    ExceptionPtr error;
    try {
        error = Attempt(conversion);
    } catch (const std::bad_alloc&) {
        Tell(onError, "out of memory");
        return Exception::kNoCode;
    }
    if (!error)
        return 0;
    Tell(onError, error->Message().c_str());
    return error->Code();
}

}  // namespace

AudioEncoder* CreateEncoder(int payloadType, int* frameSamples) {
    return CreateFor<AudioEncoder, G711UStreamEncoder, G723StreamEncoder, G711AStreamEncoder, G729StreamEncoder>(
        payloadType, frameSamples);
}

AudioDecoder* CreateDecoder(int payloadType, int* frameSamples) {
    return CreateFor<AudioDecoder, G711UStreamDecoder, G723StreamDecoder, G711AStreamDecoder, G729StreamDecoder>(
        payloadType, frameSamples);
}

bool EncodeFrom8kHzPCM(AudioEncoder* encoder, const int16_t* pcm, uint8_t* out, unsigned* outLength) {
    return encoder->Encode(pcm, out, outLength);
}

bool DecodeTo8kHzPCM(AudioDecoder* decoder, const uint8_t* data, unsigned length, int16_t* pcm) {
    return decoder->Decode(data, length, pcm);
}

void DestroyEncoder(AudioEncoder* encoder) {
    delete encoder;
}

void DestroyDecoder(AudioDecoder* decoder) {
    delete decoder;
}

int ConvertAudioFile2(const char* inPath, const char* outPath, int formatTag, int sampleRate,
                      ConvertErrorCallback onError) {
    return RunConversion(onError, [&] {
        RequireArgument(inPath, "inPath", "ConvertAudioFile2");
        RequireArgument(outPath, "outPath", "ConvertAudioFile2");
        ConvertFile(inPath, outPath, formatTag, sampleRate);
    });
}

int ConvertAudioFileFromMemory(const char* fileName, const void* data, unsigned size, const char* outPath,
                               int formatTag, ConvertErrorCallback onError) {
    return RunConversion(onError, [&] {
        RequireArgument(fileName, "fileName", "ConvertAudioFileFromMemory");
        if (size != 0)
            RequireArgument(data, "data", "ConvertAudioFileFromMemory");
        RequireArgument(outPath, "outPath", "ConvertAudioFileFromMemory");
        ConvertImage(fileName, data, size, outPath, formatTag);
    });
}

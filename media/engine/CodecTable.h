#pragma once

#include <array>

#include "common/Exception.h"
#include "interfaces/AudioConvertor.h"

namespace zelmo {

/// A term's codec objects for one purpose, by payload type. Each is made when first needed and then kept.
template <class Codec, Codec* (*Create)(int, int*), void (*Destroy)(Codec*)>
class CodecTable {
public:
    CodecTable() = default;
    CodecTable(const CodecTable&) = delete;
    ~CodecTable() {
        for (Codec* codec : codecs_)
            Destroy(codec);
    }

    /// The function is named in the error for a payload type beyond the table.
    Codec* Get(int payloadType, const char* function) {
        if (payloadType < 0 || payloadType >= static_cast<int>(codecs_.size()))
            ThrowErrorIn(function, "invalid PT");
        Codec*& codec = codecs_[payloadType];
        if (!codec)
            codec = Create(payloadType, nullptr);
        if (!codec) {
            ThrowException("cannot create audio %s (PT = %i)",
                           std::is_same_v<Codec, AudioEncoder> ? "encoder" : "decoder", payloadType);
        }
        return codec;
    }

private:
    std::array<Codec*, PayloadType::G729 + 1> codecs_{};
};

using EncoderTable = CodecTable<AudioEncoder, CreateEncoder, DestroyEncoder>;
using DecoderTable = CodecTable<AudioDecoder, CreateDecoder, DestroyDecoder>;

}  // namespace zelmo

// What the converter's tests share: WAV files built by hand, and the exports with their errors as text.
#pragma once

#include <gmock/gmock.h>

#include <span>
#include <string>

#include "common/FunctionRef.h"
#include "common/WavHeader.h"
#include "tests/support/Files.h"
#include "tests/support/Speech.h"

namespace zelmo::test {

constexpr int kPcmu = 0;
constexpr int kG723 = 4;
constexpr int kPcma = 8;
constexpr int kG729 = 18;

constexpr size_t kWavHeaderBytes = 44;
constexpr WavFormat kG723Format{66, 1, 8000, 787, 24, 0};
constexpr WavFormat kG729Format{131, 1, 8000, 1000, 10, 0};

Bytes operator+(Bytes first, std::span<const uint8_t> second);
Bytes Text(const std::string& text);
Bytes RandomBytes(size_t count, unsigned seed);

/// A whole file. Its header declares the data's own size unless another is given.
Bytes Wav(const WavFormat& format, std::span<const uint8_t> data, std::optional<uint32_t> declaredSize = std::nullopt);

/// Through the frame exports. A last frame that is not whole is filled up with silence.
std::vector<Bytes> EncodeFrames(int payloadType, Pcm pcm);
Pcm DecodeFrames(int payloadType, const std::vector<Bytes>& frames);
Bytes Join(const std::vector<Bytes>& frames);

/// The message of the Exception that the body raises; empty when there is none.
std::string ErrorOf(Action body);

class ConversionTest : public testing::Test {
protected:
    enum class From { File, Memory };

    /// Converts into outPath_, and returns the error's message; empty for success.
    std::string Convert(From from, const std::string& name, const Bytes& content, int formatTag = WavTag::Pcm,
                        int sampleRate = 0);
    /// The same for any call of a conversion export, which is to pass the callback on.
    static std::string Outcome(FunctionRef<int(void (*onError)(const char*))> conversion);

    /// Of a conversion to PCM that has to succeed.
    Pcm Decode(From from, const std::string& name, const Bytes& content, int sampleRate = 0);
    Bytes OutputData() const;

    TemporaryFolder folder_;
    std::string outPath_ = folder_ / "out.wav";
};

}  // namespace zelmo::test

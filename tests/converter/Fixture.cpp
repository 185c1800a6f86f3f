#include "tests/converter/Fixture.h"

#include <algorithm>
#include <random>

#include "common/Exception.h"
#include "interfaces/AudioConvertor.h"

namespace zelmo::test {
namespace {

template <class Record>
Bytes BytesOf(const Record& record) {
    const auto* first = reinterpret_cast<const uint8_t*>(&record);
    return {first, first + sizeof record};
}

}  // namespace

Bytes operator+(Bytes first, std::span<const uint8_t> second) {
    std::ranges::copy(second, std::back_inserter(first));
    return first;
}

Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

Bytes RandomBytes(size_t count, unsigned seed) {
    Bytes bytes(count);
    std::ranges::generate(bytes, std::minstd_rand(seed + 1));
    return bytes;
}

Bytes Wav(const WavFormat& format, std::span<const uint8_t> data, std::optional<uint32_t> declaredSize) {
    const uint32_t size = declaredSize.value_or(data.size());
    return Text("RIFF") + BytesOf(size + 36) + Text("WAVEfmt ") + BytesOf(16) + BytesOf(format) + Text("data") +
           BytesOf(size) + data;
}

std::vector<Bytes> EncodeFrames(int payloadType, Pcm pcm) {
    int frameSamples = 0;
    const std::unique_ptr<AudioEncoder, decltype(&DestroyEncoder)> encoder(CreateEncoder(payloadType, &frameSamples),
                                                                           DestroyEncoder);
    pcm.resize((pcm.size() + frameSamples - 1) / frameSamples * frameSamples);
    std::vector<Bytes> frames;
    for (size_t start = 0; start < pcm.size(); start += frameSamples) {
        unsigned length = 160;
        Bytes& frame = frames.emplace_back(length);
        EXPECT_TRUE(EncodeFrom8kHzPCM(encoder.get(), &pcm[start], frame.data(), &length));
        frame.resize(length);
    }
    return frames;
}

Pcm DecodeFrames(int payloadType, const std::vector<Bytes>& frames) {
    int frameSamples = 0;
    AudioDecoder* decoder = CreateDecoder(payloadType, &frameSamples);
    Pcm pcm(frames.size() * frameSamples, -1);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(DecodeTo8kHzPCM(decoder, frames[i].data(), frames[i].size(), &pcm[i * frameSamples]));
    DestroyDecoder(decoder);
    return pcm;
}

Bytes Join(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& frame : frames)
        all = std::move(all) + frame;
    return all;
}

std::string ErrorOf(Action body) {
    const ExceptionPtr error = Attempt(body);
    return error ? error->Message() : "";
}

std::string ConversionTest::Convert(From from, const std::string& name, const Bytes& content, int formatTag,
                                    int sampleRate) {
    const std::string path = folder_ / name;
    if (from == From::File)
        WriteFile(path, content);
    return Outcome([&](ConvertErrorCallback onError) {
        if (from == From::File)
            return ConvertAudioFile2(path.c_str(), outPath_.c_str(), formatTag, sampleRate, onError);
        return ConvertAudioFileFromMemory(path.c_str(), content.data(), content.size(), outPath_.c_str(), formatTag,
                                          onError);
    });
}

std::string ConversionTest::Outcome(FunctionRef<int(ConvertErrorCallback)> conversion) {
    static thread_local std::vector<std::string> messages;
    messages.clear();
    const int result = conversion([](const char* message) { messages.emplace_back(message); });
    EXPECT_LE(messages.size(), 1);
    EXPECT_EQ(result, messages.empty() ? 0 : -1);
    return messages.empty() ? "" : messages.front();
}

Pcm ConversionTest::Decode(From from, const std::string& name, const Bytes& content, int sampleRate) {
    EXPECT_EQ(Convert(from, name, content, WavTag::Pcm, sampleRate), "");
    return ToPcm(OutputData());
}

Bytes ConversionTest::OutputData() const {
    const Bytes file = ReadFile(outPath_);
    return {file.begin() + std::min(file.size(), kWavHeaderBytes), file.end()};
}

}  // namespace zelmo::test

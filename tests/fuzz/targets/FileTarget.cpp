// WAV, MP3 and raw images through both of the converter's functions.
//
// An input is the ending of the file's name, the format to convert to, and then the image.
#include "common/WavHeader.h"
#include "interfaces/AudioConvertor.h"
#include "tests/fuzz/targets/Target.h"
#include "tests/host/Terms.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

class FileTarget final : public Target {
public:
    void Run(std::span<const uint8_t> input) override {
        InputReader reader(input);
        const std::string name = folder_ / "in" + reader.OneOf(kEndings);
        const int formatTag = reader.OneOf(kFormatTags);
        const Bytes image = reader.Rest();
        WriteFile(name, image);
        CheckOutcome(ConvertAudioFile2(name.c_str(), output_.c_str(), formatTag, kSampleRate, OnError));
        CheckOutcome(
            ConvertAudioFileFromMemory(name.c_str(), image.data(), image.size(), output_.c_str(), formatTag, OnError));
    }

    std::vector<Bytes> GeneratedSeeds() const override {
        std::vector<Bytes> seeds;
        const auto add = [&](Ending ending, const Bytes& image) {
            Append(seeds.emplace_back(Bytes{ending, 0}), image);
        };
        const Pcm tone = Tone(440, 480);
        add(kRaw, ToBytes(PcmView(tone).first(100)));
        for (const int payloadType : {PayloadType::Pcma, PayloadType::Pcmu, PayloadType::G723, PayloadType::G729})
            add(kWav, WavOf(payloadType, Encode(payloadType, tone)));
        add(kWav, FromFfmpeg("wav", "pcm_s16le", "16000", "1", "0.01"));
        add(kWav, FromFfmpeg("wav", "pcm_u8", "11025", "2", "0.01"));
        add(kMp3, FromFfmpeg("mp3", "libmp3lame", "8000", "1", "0.1"));
        add(kMp3, FromFfmpeg("mp3", "libmp3lame", "44100", "2", "0.1"));
        add(kMp3, FromFfmpeg("mp2", "mp2", "24000", "2", "0.15"));
        return seeds;
    }

private:
    enum Ending : uint8_t { kWav, kMp3, kRaw };
    static constexpr const char* kEndings[] = {".wav", ".mp3", ".pcm"};
    /// The slow encoders are the codec target's.
    static constexpr int kFormatTags[] = {WavTag::ALaw, WavTag::Pcm};

    static void OnError(const char*) { ++errors; }

    void CheckOutcome(int result) const {
        const int messages = std::exchange(errors, 0);
        if (result == 0)
            Check(messages == 0 && ParseWavImage(ReadFile(output_)), "a valid file after a success");
        else
            Check(result == -1 && messages == 1, "-1 and one message after a failure");
    }

    Bytes FromFfmpeg(const char* format, const char* codec, const char* rate, const char* channels,
                     const char* seconds) const {
        RunCommand({"ffmpeg", "-nostdin", "-y",     "-f",   "lavfi", "-i",   "sine", "-t", seconds, "-ar",
                    rate,     "-ac",      channels, "-c:a", codec,   "-b:a", "32k",  "-f", format,  output_});
        return ReadFile(output_);
    }

    static inline int errors = 0;
    const TemporaryFolder folder_;
    const std::string output_ = folder_ / "out.wav";
};

}  // namespace

std::unique_ptr<Target> MakeFileTarget() {
    return std::make_unique<FileTarget>();
}

}  // namespace zelmo::test

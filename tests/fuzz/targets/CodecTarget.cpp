// Frames of any length into a decoder, and what it makes of them into an encoder, as in a transcoded call.
//
// An input is the decoder's and the encoder's codec, and then frames, each behind its length.
#include <algorithm>

#include "interfaces/AudioConvertor.h"
#include "tests/fuzz/targets/Target.h"
#include "tests/host/Terms.h"

namespace zelmo::test {
namespace {

class CodecTarget final : public Target {
public:
    void Run(std::span<const uint8_t> input) override {
        InputReader reader(input);
        const int from = reader.OneOf(kCodecs);
        const int to = reader.OneOf(kCodecs);
        const Pcm pcm = DecodeFrames(from, reader);
        const size_t frameSamples = GetPayloadInfo(to).FrameSamples();
        Check(Decode(to, Encode(to, pcm)).size() == pcm.size() - pcm.size() % frameSamples, "a frame for each frame");
    }

    std::vector<Bytes> GeneratedSeeds() const override {
        const Pcm speech = SpeechLasting(0.45);
        std::vector<Bytes> seeds;
        for (uint8_t codec = 0; codec < kCodecCount; ++codec) {
            Bytes& seed = seeds.emplace_back(Bytes{codec, static_cast<uint8_t>(codec + 1)});
            const Bytes frames = Encode(kCodecs[codec], PcmView(speech).last(960));
            for (InputReader reader(frames); !reader.AtEnd();) {
                const uint8_t first = reader.Byte();
                const auto size = static_cast<uint8_t>(GetEncodedFrameSize(kCodecs[codec], first));
                Append(seed, {size, first});
                Append(seed, reader.Take(size - 1));
            }
        }
        return seeds;
    }

private:
    /// Frames of one byte would otherwise make an input take seconds.
    static constexpr int kMostFrames = 64;

    static Pcm DecodeFrames(int payloadType, InputReader& reader) {
        constexpr int16_t kUntouched = 0x5A5A;
        int frameSamples = 0;
        AudioDecoder* decoder = CreateDecoder(payloadType, &frameSamples);
        Pcm all;
        for (int count = 0; count < kMostFrames && !reader.AtEnd(); ++count) {
            const Bytes frame = reader.Take(reader.Byte());
            Pcm pcm(frameSamples, kUntouched);
            if (DecodeTo8kHzPCM(decoder, frame.data(), frame.size(), pcm.data()))
                all.insert(all.end(), pcm.begin(), pcm.end());
            else
                Check(pcm == Pcm(frameSamples, kUntouched), "a refused frame leaves the samples alone");
        }
        DestroyDecoder(decoder);
        return all;
    }
};

}  // namespace

std::unique_ptr<Target> MakeCodecTarget() {
    return std::make_unique<CodecTarget>();
}

}  // namespace zelmo::test

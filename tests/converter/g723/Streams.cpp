#include "tests/converter/g723/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "converter/codecs/G723Stream.h"
#include "tests/support/Process.h"

namespace zelmo::test {

using g723::FrameType;
using g723::kFrameSamples;

namespace {

Bytes RunFfmpeg(const Bytes& input, std::vector<std::string> from, std::vector<std::string> to) {
    const TemporaryFolder folder;
    WriteFile(folder / "in", input);
    from.insert(from.begin(), {"ffmpeg", "-nostdin"});
    from.insert(from.end(), {"-i", folder / "in"});
    from.insert(from.end(), to.begin(), to.end());
    from.push_back(folder / "out");
    RunCommand(from);
    return ReadFile(folder / "out");
}

/// Builds a frame field by field, without the codec's help.
class Fields {
public:
    Fields& Add(int width, unsigned value) {
        for (int bit = 0; bit < width; ++bit, ++count_) {
            bytes_.resize(count_ / 8 + 1);
            bytes_.back() |= (value >> bit & 1) << count_ % 8;
        }
        return *this;
    }
    const Bytes& Frame() const { return bytes_; }

private:
    Bytes bytes_;
    size_t count_ = 0;
};

}  // namespace

Frames Encode(PcmView pcm) {
    G723StreamEncoder encoder;
    Frames frames;
    for (; pcm.size() >= kFrameSamples; pcm = pcm.subspan(kFrameSamples)) {
        Bytes& frame = frames.emplace_back(24);
        unsigned size = frame.size();
        EXPECT_TRUE(encoder.Encode(pcm.data(), frame.data(), &size));
        frame.resize(size);
    }
    return frames;
}

Pcm Decode(const Frames& frames) {
    G723StreamDecoder decoder;
    Pcm pcm(frames.size() * kFrameSamples);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(decoder.Decode(frames[i].data(), frames[i].size(), &pcm[i * kFrameSamples]));
    return pcm;
}

Pcm DecodeWithNoise(const Frames& frames) {
    g723::Decoder decoder;
    Pcm pcm;
    for (const Bytes& frame : frames) {
        for (const float sample : decoder.Decode(frame.data()))
            pcm.push_back(static_cast<int16_t>(std::clamp(sample, -32768.0F, 32767.0F)));
    }
    return pcm;
}

Frames EncodeWithFfmpeg(PcmView pcm) {
    const Bytes stream = RunFfmpeg(ToBytes(pcm), {"-f", "s16le", "-ar", "8000"}, {"-b:a", "6300", "-f", "g723_1"});
    Frames frames;
    for (auto next = stream.begin(); stream.end() - next >= 24; next += 24)
        frames.emplace_back(next, next + 24);
    return frames;
}

Pcm DecodeWithFfmpeg(const Frames& frames) {
    Bytes stream;
    for (const Bytes& frame : frames)
        stream.insert(stream.end(), frame.begin(), frame.end());
    Pcm pcm = ToPcm(RunFfmpeg(stream, {"-f", "g723_1"}, {"-f", "s16le"}));
    EXPECT_EQ(pcm.size(), frames.size() * kFrameSamples);
    return pcm;
}

std::string Types(const Frames& frames) {
    std::string types;
    for (const Bytes& frame : frames)
        types += "HLS."[frame[0] & 3];
    return types;
}

PcmView Stretch(const Pcm& pcm, size_t firstFrame, size_t frames) {
    return PcmView(pcm).subspan(firstFrame * kFrameSamples, frames * kFrameSamples);
}

Bytes RandomFrame(FrameType type, std::mt19937& random) {
    const bool isHighRate = type == FrameType::HighRate;
    Fields fields;
    fields.Add(2, static_cast<unsigned>(type)).Add(24, random());
    const std::array lags{18 + random() % 124, 18 + random() % 124};
    for (const auto lag : lags)
        fields.Add(7, lag - 18).Add(2, random());
    for (int subframe = 0; subframe < 4; ++subframe) {
        const bool isShort = isHighRate && lags[subframe / 2] < 58;
        const unsigned pitchGain = random() % (isShort ? 85 : 170);
        const unsigned pulseGain = 5 + random() % 8;
        fields.Add(12, pitchGain * 24 + pulseGain + (isShort ? random() % 2 * 2048 : 0));
    }
    fields.Add(4, random());
    if (isHighRate)
        fields.Add(1, 0).Add(13, random() % 8100).Add(30, random()).Add(30, random()).Add(22, random());
    else
        fields.Add(32, random()).Add(32, random());
    return fields.Frame();
}

Bytes SidFrame(int lspIndex, int levelIndex) {
    return Fields().Add(2, 2).Add(24, lspIndex).Add(6, levelIndex).Frame();
}

Bytes DamagedFrame() {
    Bytes frame = Fields().Add(26, 0).Add(7, 124).Frame();
    frame.resize(24);
    return frame;
}

Pcm Noise(size_t frames, double rms, double pole) {
    std::mt19937 random(1);
    std::normal_distribution<double> draw(0, rms * std::sqrt(1 - pole * pole));
    Pcm pcm(frames * kFrameSamples);
    double value = 0;
    for (int16_t& sample : pcm) {
        value = pole * value + draw(random);
        sample = static_cast<int16_t>(std::clamp(std::round(value), -32768.0, 32767.0));
    }
    return pcm;
}

Pcm Join(const std::vector<Pcm>& parts) {
    Pcm pcm;
    for (const Pcm& part : parts)
        pcm.insert(pcm.end(), part.begin(), part.end());
    return pcm;
}

}  // namespace zelmo::test

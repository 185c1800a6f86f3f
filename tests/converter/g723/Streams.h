// Whole streams of G.723.1 frames: coded by us, coded by ffmpeg, or made up.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "converter/codecs/g723/Frame.h"
#include "tests/support/Speech.h"

namespace zelmo::test {

using Frames = std::vector<Bytes>;

/// A last, partial frame of samples is left out.
Frames Encode(PcmView pcm);
Pcm Decode(const Frames& frames);
/// As other phones do it: untransmitted frames continue the comfort noise.
Pcm DecodeWithNoise(const Frames& frames);

Frames EncodeWithFfmpeg(PcmView pcm);
Pcm DecodeWithFfmpeg(const Frames& frames);

/// A letter for each frame: H and L for speech at the high and low rate, S for SID, a dot for untransmitted.
std::string Types(const Frames& frames);
/// The samples of some of the frames.
PcmView Stretch(const Pcm& pcm, size_t firstFrame, size_t frames = 1);

/// A speech frame whose fields are random but valid, with gains that keep it from clipping.
Bytes RandomFrame(g723::FrameType type, std::mt19937& random);
Bytes SidFrame(int lspIndex, int levelIndex);
inline const Bytes kUntransmittedFrame{3};
/// A 6.3 kbit/s frame with the forbidden lag code 124.
Bytes DamagedFrame();

/// Gaussian noise through a one-pole filter: dull for a pole near 1, sharp for one near -1.
Pcm Noise(size_t frames, double rms, double pole = 0);
Pcm Join(const std::vector<Pcm>& parts);

}  // namespace zelmo::test

#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace zelmo::stack {

/// How close the network has lately come to making the jitter buffer miss a frame. A packet's lead is how many frames
/// before its turn it came: in a steady stream, the prefetch. While the least lead of the recent packets exceeds the
/// prefetch, the buffer holds more delay than the network needs.
///
/// The jitter buffer's, with no lock of its own.
class JitterBufferLeads {
public:
    /// In Gets.
    explicit JitterBufferLeads(int windowFrames);

    /// Forgets all leads, which were taken against a cursor that has moved since.
    void Restart();
    void Note(int64_t lead);
    /// After every Get.
    void Age();
    /// Nothing until a whole window has passed since the restart, nor while no packet has come in it.
    std::optional<int64_t> Least() const;
    /// After a frame has been shed, every lead is one frame less.
    void Lessen();

private:
    /// The window is kept in blocks that are forgotten one at a time.
    static constexpr int kBlocks = 5;
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

    const int blockFrames_;
    std::array<int64_t, kBlocks> least_{};  ///< per block, the least lead or kNone
    int block_ = 0;                         ///< the block that the newest packets go to
    int blockFor_ = 0;                      ///< Gets since it began
    int watchedFor_ = 0;                    ///< Gets since the restart, up to the window
};

}  // namespace zelmo::stack

// What the passes that decode and build frames share.
#pragma once

#include "media/engine/TermMediaData.h"

namespace zelmo {

/// Whether the condition holds for any of the terms that the media processor holds; it skips the others.
template <class Condition>
bool AnyActive(const PointerList<LocalMediaTerm>& terms, const Condition& condition) {
    return std::any_of(terms.begin(), terms.end(),
                       [&](const LocalMediaTerm* term) { return term->mediaData && condition(*term->mediaData); });
}

template <class Visitor>
void ForEachActive(const PointerList<LocalMediaTerm>& terms, const Visitor& visit) {
    for (const LocalMediaTerm* term : terms) {
        if (term->mediaData)
            visit(*term->mediaData);
    }
}

/// Whether the destination can send the source's frames as they are.
bool CanPassThrough(const TermMediaData& source, const TermMediaData& destination);

/// How many ticks of audio the term builds at a time for its RX sources' sake: the longest of its and their periods.
int ReceiveWindowTicks(const TermMediaData& md);

/// A term that builds several frames at a time does so in every third tick only.
bool IsTurnToBuild(const TermMediaData& md, int windowTicks);

/// The sum of one or more sources over a window.
class Mix {
public:
    explicit Mix(int windowTicks) : length_(windowTicks * kSamplesPerTick) {}

    void Add(const AudioRing& source) { source.AddNewestTo(std::span(mixSums_).first(length_)); }
    /// Makes it, clipped to 16 bits, the samples that the term sends.
    void StoreIn(TermMediaData& md) const;
    /// Also encodes them as the term's frames. The function is named in errors.
    void EncodeFor(TermMediaData& md, const char* function) const;

private:
    std::array<int32_t, kMaxWindowSamples> mixSums_{};
    size_t length_;
};

}  // namespace zelmo

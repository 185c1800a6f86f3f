// The six passes of a tick. Each runs for all due terms of a media thread before the next begins, so that it can read
// what the earlier ones left in the media data of connected terms.
#pragma once

#include "media/engine/TermMediaData.h"

namespace zelmo {

/// 1. Asks the term for a frame.
void MediaProcessor_ReceiveInternal(TermMediaData& md);
/// 2. Decodes that frame if anyone needs its samples, and cancels its echo.
void MediaProcessor_ProcessReceived1_Internal(TermMediaData& md);
/// 3. Builds the frames of a term that has only RX sources.
void MediaProcessor_ProcessReceived2_Internal(TermMediaData& md);
/// 4. Keeps those frames for the term's TX listeners, decoded if any needs their samples.
void MediaProcessor_ProcessTransmitted1_Internal(TermMediaData& md);
/// 5. Builds the frames of a term that has TX sources.
void MediaProcessor_ProcessTransmitted2_Internal(TermMediaData& md);
/// 6. Hands the frames to the term, or a silent one if it wants that.
void MediaProcessor_Transmit_Intrenal(TermMediaData& md);

}  // namespace zelmo

// What the players take: files encoded for the payload type just as they are to be sent, since a player never
// converts. Any thread may use these.
#pragma once

#include <string>

#include "common/WavHeader.h"

namespace zelmo {

/// Whether a file of this format holds frames of the payload type.
bool FitsPayloadType(const WavFormat& format, int payloadType);

/// Tells the log, in a line of its own beside the player's error, what stands in the file, as "holds 16-bit PCM, ..."
/// or why its header is not read, and what the payload type needs.
void LogUnfitFile(const std::string& playerName, const std::string& fileName, const std::string& found,
                  int payloadType);

}  // namespace zelmo

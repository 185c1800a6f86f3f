// The pass-through codec. Streams carry audio as it is encoded, so all they need of a codec is the size and timing of
// its frames; transcoding is the media processor's work. Start-up and tear-down call these.
#pragma once

#include <memory>

#include "stack/rtp/MediaEndpoint.h"

namespace zelmo {

/// Does nothing while the codec is registered.
void RegisterStubCodec(const std::shared_ptr<stack::MediaEndpoint>& endpoint);

/// The endpoint may have gone already.
void UnregisterStubCodec();

}  // namespace zelmo

// The RTP steps of the gateway's start-up, each with the step that undoes it. The codec's are in StubCodec.h.
#pragma once

namespace zelmo {

/// Publishes the media endpoint. Stopping it closes every media socket.
void StartMediaEndpoint();
void StopMediaEndpoint();

/// Publishes the transport pool, also as the local interface resolver. It needs the media endpoint and the settings.
void StartMediaTransportPool();
void StopMediaTransportPool();

}  // namespace zelmo

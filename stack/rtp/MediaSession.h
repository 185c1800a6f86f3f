#pragma once

#include <memory>
#include <string_view>

#include "stack/rtp/MediaStream.h"

namespace zelmo::stack {

/// The media of one call: a single audio stream, number 0. The threading rules are the stream's.
struct MediaSession {
    std::unique_ptr<MediaStream> audio;
};

Status pjmedia_session_create(MediaEndpoint& endpoint, const StreamInfo& info, UdpMediaTransport& transport,
                              std::unique_ptr<MediaSession>& session);

// These give InvalidArgument for a null session or a stream that it does not have.
Status pjmedia_session_get_stream(MediaSession* session, size_t index, MediaStream*& stream);
Status pjmedia_session_update_stream(MediaSession* session, size_t index, Direction direction, int rxEventPayloadType,
                                     int txEventPayloadType);
Status pjmedia_session_dial_dtmf(MediaSession* session, size_t index, std::string_view digits);

}  // namespace zelmo::stack

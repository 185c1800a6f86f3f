#include "stack/rtp/MediaSession.h"

namespace zelmo::stack {
namespace {

MediaStream* FindStream(MediaSession* session, size_t index) {
    return session && index == 0 ? session->audio.get() : nullptr;
}

}  // namespace

Status pjmedia_session_create(MediaEndpoint& endpoint, const StreamInfo& info, UdpMediaTransport& transport,
                              std::unique_ptr<MediaSession>& session) {
    auto created = std::make_unique<MediaSession>();
    const Status status = MediaStream::Create(endpoint, info, transport, created->audio);
    if (status == Status::Success)
        session = std::move(created);
    return status;
}

Status pjmedia_session_get_stream(MediaSession* session, size_t index, MediaStream*& stream) {
    stream = FindStream(session, index);
    return stream ? Status::Success : Status::InvalidArgument;
}

Status pjmedia_session_update_stream(MediaSession* session, size_t index, Direction direction, int rxEventPayloadType,
                                     int txEventPayloadType) {
    MediaStream* stream = FindStream(session, index);
    return stream ? pjmedia_stream_update(*stream, direction, rxEventPayloadType, txEventPayloadType)
                  : Status::InvalidArgument;
}

Status pjmedia_session_dial_dtmf(MediaSession* session, size_t index, std::string_view digits) {
    MediaStream* stream = FindStream(session, index);
    return stream ? stream->DialDtmf(digits) : Status::InvalidArgument;
}

}  // namespace zelmo::stack

#include "stack/sip/invite/SdpBody.h"

#include "stack/sdp/Multipart.h"
#include "stack/sdp/Parser.h"
#include "stack/sip/RequestChecks.h"

namespace zelmo::stack::sip {

bool HasSdp(const Message& message) {
    const MediaType content = message.ContentType();
    std::string_view body = message.Body();
    return !body.empty() &&
           sdp::sdp_find_multipart_body(body, content.type, content.subtype, content.parameters) == Status::Success;
}

std::optional<Message> CheckSdpBody(const Message& request) {
    if (request.Body().empty() || HasSdp(request))
        return std::nullopt;
    return ResponseWith(request, kUnsupportedMediaType, "Accept", kSdpContentType);
}

Status ReadSdp(const Message& message, sdp::Session& session) {
    if (!HasSdp(message))
        return Status::InvalidSdp;
    const MediaType content = message.ContentType();
    const Status status =
        sdp::pjmedia_sdp_parse(message.Body(), content.type, content.subtype, content.parameters, session);
    return status == Status::Success ? sdp::Validate(session) : status;
}

void WriteSdp(Message& message, const sdp::Session& session) {
    message.SetBody(kSdpContentType, sdp::Print(session));
}

}  // namespace zelmo::stack::sip

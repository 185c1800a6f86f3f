// A message body into the SDP parser, and a valid description on into RTP terms, as an offer and as an answer.
//
// An input is the body's content type on a line of its own, and then the body.
#include "stack/Text.h"
#include "stack/sdp/Parser.h"
#include "stack/sip/Fields.h"
#include "tests/fuzz/targets/FuzzedHost.h"
#include "tests/fuzz/targets/Target.h"
#include "tests/host/Terms.h"
#include "tests/host/TestCall.h"

namespace zelmo::test {
namespace {

class SdpTarget final : public Target {
public:
    void Run(std::span<const uint8_t> input) override {
        std::string_view body = AsText(input);
        const auto content = stack::sip::MediaType::Parse(stack::TakeUntil(body, "\n"));
        const auto session = ParseValid(content, body);
        if (!session)
            return;
        // The host is given the printed form, and hands that back.
        const std::string text = Print(*session);
        const auto again = ParseValid({"application", "sdp", ""}, text);
        Check(again && Print(*again) == text, "a description reads back as it was printed", text);
        Negotiate(*DescriptionOf(text));
        host_.EndInput();
    }

    std::string_view StepOpening() const override { return "\n"; }

private:
    static std::optional<stack::sdp::Session> ParseValid(const stack::sip::MediaType& content, std::string_view body) {
        stack::sdp::Session session;
        const stack::Status status =
            pjmedia_sdp_parse(body, content.type, content.subtype, content.parameters, session);
        if (status != stack::Status::Success || Validate(session) != stack::Status::Success)
            return std::nullopt;
        return session;
    }

    void Negotiate(ISessionDescription& remote) {
        ComPtr<ILocalRTPTerm> term;
        if (host_.AnswerWithTerm(remote, term) == S_OK)
            Finish(term);
        Require(host_.AnswerWithTerm(*DescriptionOf(Sdp(4000)), term), "CreateLocalRTPTermOnRemoteSDPOffer");
        term->SetRemoteSDP(&remote, MediaDirection::SendReceive, 0, 0);
        host_.Tick();
        ComPtr<ISessionDescription> local;
        Check(term->GetMediaSessionDescription(local.Put()) == S_OK, "a session outlives any description");
        Finish(term);
    }

    FuzzedHost host_;
};

}  // namespace

std::unique_ptr<Target> MakeSdpTarget() {
    return std::make_unique<SdpTarget>();
}

}  // namespace zelmo::test

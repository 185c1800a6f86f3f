#include "gateway/SIPMessagesLog.h"

#include <algorithm>

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"

namespace zelmo::SIPMessagesLog {
namespace {

using stack::SocketAddress;
using namespace stack::sip;

constexpr int kMultipleChoices = 300;

Bstr Printable(std::string_view packet) {
    std::string text(packet);
    std::ranges::replace(text, '\0', '0');
    return Bstr(text);
}

/// Gives the URI that the header had, or nothing when that is no SIP URI and stays.
std::optional<Uri> PointAt(Header& header, const SocketAddress& source) {
    std::optional<NameAddress> address = NameAddress::Parse(header.value);
    if (!address || address->uri.Scheme() != "sip")
        return std::nullopt;
    Uri former = address->uri;
    address->uri.SetHostAndPort(source.Host(), source.port);
    header.value = address->ToString();
    return former;
}

/// Whether the message's Contact names someone other than its sender: a redirection gives the targets to try instead,
/// and a registrar's response lists our own contact, by which we find the lifetime that it has granted.
bool NamesOthers(const Message& message) {
    const bool isRedirection = message.Code() >= kMultipleChoices && message.Code() < kBadRequest;
    return !message.IsRequest() && (message.Method() == "REGISTER" || isRedirection);
}

void PointContactAtSource(Message& message) {
    if (NamesOthers(message))
        return;
    const auto contact = std::ranges::find_if(message.Headers(), [](const Header& h) { return h.Is("Contact"); });
    if (contact == message.Headers().end())
        return;
    const SocketAddress& source = message.Source();
    if (const std::optional<Uri> former = PointAt(*contact, source)) {
        Log(LogModule::General, LogLevel::Debug, nullptr, "replacing remoteContact %.256s to %s:%i",
            former->ToString().c_str(), source.Host().c_str(), source.port);
    }
}

void PointRecordRoutesAtSource(Message& message) {
    const SocketAddress& source = message.Source();
    for (Header& header : message.Headers()) {
        if (header.Is("Record-Route") && PointAt(header, source)) {
            Log(LogModule::General, LogLevel::Debug, nullptr, "replacing record-route header by %s:%i",
                source.Host().c_str(), source.port);
        }
    }
}

}  // namespace

void OnRxMessage(std::string_view packet, Message& message) {
    CatchAll("SIPMessagesLog::OnRxMessage", [&] {
        const SocketAddress& source = message.Source();
        Services().TraceReceivedSipMessage(Printable(packet), Bstr(message.Describe()), Bstr(source.Host()),
                                           source.port);
        signalizationThread.Report();
        if (Services().GetIntSetting(Setting::SymmetricSip, 0)) {
            Trace(nullptr, "replacing SIP headers.. (symmetric SIP is enabled)");
            PointContactAtSource(message);
            PointRecordRoutesAtSource(message);
        }
        signalizationThread.Report();
    });
}

void OnTxMessage(const Packet& packet) {
    CatchAll("SIPMessagesLog::OnTxMessage", [&] {
        signalizationThread.Report();
        Services().TraceTransmittedSipMessage(Printable(packet.text), Bstr(packet.description),
                                              Bstr(packet.destination.Host()), packet.destination.port);
        signalizationThread.Report();
    });
}

}  // namespace zelmo::SIPMessagesLog

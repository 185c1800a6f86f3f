#include "stack/sdp/Lines.h"
#include "stack/sdp/Session.h"

namespace zelmo::stack::sdp {
namespace {

std::string Fields(const Connection& connection) {
    return connection.networkType + ' ' + connection.addressType + ' ' + connection.address +
           connection.multicastSuffix;
}

/// Prints the session part or a media description, given the lines that only it has.
template <class Section>
std::string PrintSection(const Section& section, Lines lines) {
    if (section.connection)
        lines.push_back("c=" + Fields(*section.connection));
    for (const Attribute& attribute : section.attributes)
        lines.push_back("a=" + attribute.name + (attribute.value.empty() ? "" : ':' + attribute.value));
    lines.insert(lines.end(), section.otherLines.begin(), section.otherLines.end());
    return JoinInOrder(std::move(lines));
}

std::string MediaLine(const Media& media) {
    std::string line = "m=" + media.type + ' ' + std::to_string(media.port);
    if (media.portCount != 1)
        line += '/' + std::to_string(media.portCount);
    line += ' ' + media.transport;
    for (const std::string& format : media.formats)
        line += ' ' + format;
    return line;
}

}  // namespace

std::string Print(const Session& session) {
    const Origin& origin = session.origin;
    // RFC 4566 section 5.3: the name is never empty; a single blank stands for none.
    std::string text = PrintSection(
        session,
        {"v=0", "o=" + origin.user + ' ' + origin.sessionId + ' ' + origin.sessionVersion + ' ' + Fields(origin.host),
         "s=" + (session.name.empty() ? " " : session.name)});
    for (const Media& media : session.media)
        text += PrintSection(media, {MediaLine(media)});
    return text;
}

}  // namespace zelmo::stack::sdp

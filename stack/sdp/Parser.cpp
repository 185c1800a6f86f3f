#include "stack/sdp/Parser.h"

#include <osipparser2/sdp_message.h>

#include <memory>

#include "stack/Osip.h"
#include "stack/Text.h"
#include "stack/sdp/Lines.h"
#include "stack/sdp/Multipart.h"

// oSIP reads past its buffer behind a bare LF, looks for a missing field in the following lines, and refuses much that
// real peers send: a doubled blank, an empty name, lines out of order. So it is given tidy lines only.

namespace zelmo::stack::sdp {
namespace {

// oSIP's time grows with the square of these.
constexpr size_t kMostLines = 1000;
constexpr size_t kMostFields = 200;

/// The session part or one media description.
struct Section {
    Lines forOsip;
    Lines other;
};

/// The line with single blanks between its fields; nothing when their number is outside the limits.
std::optional<std::string> TidyFields(std::string_view line, size_t fewest, size_t most) {
    std::string tidy(line.substr(0, 2));
    size_t count = 0;
    for (line.remove_prefix(2); !line.empty();) {
        if (const std::string_view field = TakeUntil(line, " \t"); !field.empty())
            tidy.append(count++ ? " " : "").append(field);
    }
    return count >= fewest && count <= most ? std::optional(tidy) : std::nullopt;
}

std::string TidyAttribute(std::string_view line) {
    line = Trim(line);
    const std::string_view name = Trim(TakeUntil(line, ":"));
    return std::string(name).append(line.empty() ? "" : ":").append(line);
}

bool AddLine(std::vector<Section>& sections, std::string_view line) {
    if (line.size() < 2 || line[1] != '=')
        return false;
    std::optional<std::string> tidy;
    switch (line[0]) {
        case 'v':
            tidy = TidyFields(line, 1, 1);
            break;
        case 'o':
            tidy = TidyFields(line, 6, kMostFields);
            break;
        case 's':
            tidy = line.size() > 2 ? line : "s= ";
            break;
        case 'c':
            tidy = TidyFields(line, 3, 3);
            break;
        case 'm':
            sections.emplace_back();
            tidy = TidyFields(line, 3, kMostFields);
            break;
        case 'a':
            tidy = TidyAttribute(line);
            break;
        default:
            sections.back().other.emplace_back(line);
            return true;
    }
    if (tidy)
        sections.back().forOsip.push_back(*tidy);
    return tidy.has_value();
}

/// Empty when the text is no SDP.
std::vector<Section> SplitIntoSections(std::string_view text) {
    if (!text.starts_with("v=0") || text.find('\0') != std::string_view::npos)
        return {};
    // oSIP insists on a time; the real one travels with the other lines.
    std::vector<Section> sections{{.forOsip = {"t=0 0"}, .other = {}}};
    for (size_t count = 0; !text.empty();) {
        const std::string_view line = TakeUntil(text, "\r\n");
        if (!Trim(line).empty() && (++count > kMostLines || !AddLine(sections, line)))
            return {};
    }
    return sections;
}

Connection ToConnection(const sdp_connection_t& parsed) {
    Connection connection{TextOf(parsed.c_nettype), TextOf(parsed.c_addrtype), TextOf(parsed.c_addr)};
    for (const char* suffix : {parsed.c_addr_multicast_ttl, parsed.c_addr_multicast_int}) {
        if (suffix)
            connection.multicastSuffix.append("/").append(suffix);
    }
    return connection;
}

std::vector<Attribute> ToAttributes(const osip_list_t& parsed) {
    std::vector<Attribute> attributes;
    for (const auto* attribute : ElementsOf<sdp_attribute_t>(parsed))
        attributes.push_back({TextOf(attribute->a_att_field), TextOf(attribute->a_att_value)});
    return attributes;
}

std::optional<Media> ToMedia(const sdp_media_t& parsed, const Lines& otherLines) {
    const auto port = ParseNumber<uint16_t>(TextOf(parsed.m_port));
    const auto portCount = ParseNumber<uint16_t>(parsed.m_number_of_port ? parsed.m_number_of_port : "1");
    if (!port || !portCount)
        return std::nullopt;
    Media media;
    media.type = TextOf(parsed.m_media);
    media.port = *port;
    media.portCount = *portCount;
    media.transport = TextOf(parsed.m_proto);
    for (const char* format : ElementsOf<char>(parsed.m_payloads))
        media.formats.push_back(TextOf(format));
    if (const auto connections = ElementsOf<sdp_connection_t>(parsed.c_connections); !connections.empty())
        media.connection = ToConnection(*connections.front());
    media.attributes = ToAttributes(parsed.a_attributes);
    media.otherLines = otherLines;
    return media;
}

std::optional<Session> ToSession(const sdp_message_t& parsed, const std::vector<Section>& sections) {
    const auto parsedMedia = ElementsOf<sdp_media_t>(parsed.m_medias);
    if (TextOf(parsed.v_version) != "0" || parsedMedia.size() + 1 != sections.size())
        return std::nullopt;
    Session session;
    session.origin = {TextOf(parsed.o_username),
                      TextOf(parsed.o_sess_id),
                      TextOf(parsed.o_sess_version),
                      {TextOf(parsed.o_nettype), TextOf(parsed.o_addrtype), TextOf(parsed.o_addr)}};
    session.name = TextOf(parsed.s_name);
    if (parsed.c_connection)
        session.connection = ToConnection(*parsed.c_connection);
    session.attributes = ToAttributes(parsed.a_attributes);
    session.otherLines = sections.front().other;
    for (size_t i = 0; i < parsedMedia.size(); ++i) {
        std::optional<Media> media = ToMedia(*parsedMedia[i], sections[i + 1].other);
        if (!media)
            return std::nullopt;
        session.media.push_back(std::move(*media));
    }
    return session;
}

std::optional<Session> Parse(std::string_view text) {
    const std::vector<Section> sections = SplitIntoSections(text);
    std::string tidyText;
    for (const Section& section : sections)
        tidyText += JoinInOrder(section.forOsip);

    InitializeOsip();
    sdp_message_t* parsed = nullptr;
    if (sections.empty() || sdp_message_init(&parsed) != 0)
        return std::nullopt;
    const std::unique_ptr<sdp_message_t, decltype(&sdp_message_free)> owner(parsed, sdp_message_free);
    if (sdp_message_parse(parsed, tidyText.c_str()) != 0)
        return std::nullopt;
    return ToSession(*parsed, sections);
}

}  // namespace

Status pjmedia_sdp_parse(std::string_view body, std::string_view contentType, std::string_view contentSubtype,
                         std::string_view contentParameters, Session& session) {
    if (const Status status = sdp_find_multipart_body(body, contentType, contentSubtype, contentParameters);
        status != Status::Success)
        return status;
    std::optional<Session> parsed = Parse(body);
    if (!parsed)
        return Status::InvalidSdp;
    session = std::move(*parsed);
    return Status::Success;
}

}  // namespace zelmo::stack::sdp

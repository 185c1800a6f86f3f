#include "stack/sip/Fields.h"

#include <osipparser2/osip_parser.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "stack/Osip.h"
#include "stack/sip/StatusCode.h"
#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

/// oSIP takes quadratic time over a list of parameters, so a field as long as a datagram would stall the caller.
constexpr size_t kLongestField = 2048;
constexpr std::string_view kVersionPrefix = "SIP/2.0 ";

/// What oSIP makes of the text, or null.
template <class Field>
auto ParseWithOsip(std::string_view text, int (*create)(Field**), int (*parse)(Field*, const char*),
                   void (*destroy)(Field*)) {
    InitializeOsip();
    Field* created = nullptr;
    if (!text.empty() && text.size() <= kLongestField && !BreaksLine(text))
        create(&created);
    std::unique_ptr<Field, void (*)(Field*)> field(created, destroy);
    if (field && parse(field.get(), std::string(text).c_str()) != OSIP_SUCCESS)
        field.reset();
    return field;
}

Parameters ParametersOf(const osip_list_t& list) {
    Parameters parameters;
    for (const auto* parameter : ElementsOf<osip_generic_param_t>(list))
        parameters.Set(TextOf(parameter->gname), TextOf(parameter->gvalue));
    return parameters;
}

/// False for a port that is given and is no port.
bool ReadPort(const char* text, std::optional<uint16_t>& port) {
    if (!text)
        return true;
    const auto number = ParseNumber(Trim(text));
    if (!number || *number > std::numeric_limits<uint16_t>::max())
        return false;
    port = static_cast<uint16_t>(*number);
    return true;
}

}  // namespace

std::optional<std::string> Parameters::Find(std::string_view name) const {
    for (const auto& [key, value] : pairs_) {
        if (EqualsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

void Parameters::Set(std::string_view name, std::string_view value) {
    const auto known = std::ranges::find_if(pairs_, [&](auto& pair) { return EqualsIgnoringCase(pair.first, name); });
    if (known == pairs_.end())
        pairs_.emplace_back(name, value);
    else
        known->second = value;
}

std::string Parameters::ToString() const {
    std::string text;
    for (const auto& [name, value] : pairs_)
        text.append(";").append(name).append(value.empty() ? "" : "=").append(value);
    return text;
}

std::optional<Via> Via::Parse(std::string_view text) {
    const auto parsed = ParseWithOsip(text, osip_via_init, osip_via_parse, osip_via_free);
    Via via;
    if (!parsed || !parsed->host || !ReadPort(parsed->port, via.port))
        return std::nullopt;
    via.transport = TextOf(parsed->protocol);
    via.host = parsed->host;
    via.parameters = ParametersOf(parsed->via_params);
    return via;
}

std::string Via::ToString() const {
    const bool isIpv6 = host.find(':') != std::string::npos;
    return "SIP/2.0/" + transport + ' ' + (isIpv6 ? '[' + host + ']' : host) +
           (port ? ':' + std::to_string(*port) : "") + parameters.ToString();
}

std::optional<CSeq> CSeq::Parse(std::string_view text) {
    const size_t blank = text.find_first_of(" \t");
    if (blank == std::string_view::npos)
        return std::nullopt;
    const auto number = ParseNumber(text.substr(0, blank));
    const auto method = Trim(text.substr(blank));
    if (!number || !IsToken(method))
        return std::nullopt;
    return CSeq{*number, std::string(method)};
}

TokenWithParameters TokenWithParameters::Parse(std::string_view text) {
    text = text.substr(0, kLongestField);
    const size_t end = std::min(text.find(';'), text.size());
    TokenWithParameters result{std::string(Trim(text.substr(0, end))), {}};
    for (const auto pair : Split(text.substr(end), ';')) {
        const size_t equals = pair.find('=');
        result.parameters.Set(Trim(pair.substr(0, equals)),
                              equals == std::string_view::npos ? "" : Trim(pair.substr(equals + 1)));
    }
    return result;
}

MediaType MediaType::Parse(std::string_view text) {
    const size_t end = std::min(text.find(';'), text.size());
    const size_t slash = text.find('/');
    if (slash >= end)
        return {};
    return {std::string(Trim(text.substr(0, slash))), std::string(Trim(text.substr(slash + 1, end - slash - 1))),
            std::string(text.substr(end))};
}

bool MediaType::Is(std::string_view otherType, std::string_view otherSubtype) const {
    return EqualsIgnoringCase(type, otherType) && EqualsIgnoringCase(subtype, otherSubtype);
}

std::optional<StatusLine> StatusLine::Parse(std::string_view text) {
    if (!EqualsIgnoringCase(text.substr(0, kVersionPrefix.size()), kVersionPrefix))
        return std::nullopt;
    text = Trim(text.substr(0, text.find_first_of("\r\n")).substr(kVersionPrefix.size()));
    const size_t blank = std::min(text.find(' '), text.size());
    const auto code = ParseNumber(text.substr(0, blank));
    if (!code || !IsStatusCode(*code))
        return std::nullopt;
    return StatusLine{static_cast<int>(*code), std::string(Trim(text.substr(blank)))};
}

StatusLine StatusLine::Of(int code, std::string_view reason) {
    if (reason.empty()) {
        const char* standard = osip_message_get_reason(code);
        reason = standard ? standard : "Unknown Status";
    }
    return {code, std::string(reason)};
}

std::string StatusLine::ToString() const {
    return std::string(kVersionPrefix) + std::to_string(code) + ' ' + reason + "\r\n";
}

}  // namespace zelmo::stack::sip

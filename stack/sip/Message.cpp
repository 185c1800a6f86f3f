#include "stack/sip/Message.h"

#include <algorithm>

#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

constexpr std::pair<std::string_view, std::string_view> kCompactNames[] = {
    {"b", "Referred-By"},  {"c", "Content-Type"}, {"e", "Content-Encoding"}, {"f", "From"},
    {"i", "Call-ID"},      {"k", "Supported"},    {"l", "Content-Length"},   {"m", "Contact"},
    {"o", "Event"},        {"r", "Refer-To"},     {"s", "Subject"},          {"t", "To"},
    {"u", "Allow-Events"}, {"v", "Via"},          {"x", "Session-Expires"},
};

constexpr std::string_view kHeadersOfEveryResponse[] = {"Via", "From", "To", "Call-ID", "CSeq"};

auto Named(std::string_view name) {
    return [name](const Header& header) { return header.Is(name); };
}

}  // namespace

bool Header::Is(std::string_view fullName) const {
    if (name.size() == 1) {
        for (const auto& [compact, full] : kCompactNames) {
            if (EqualsIgnoringCase(name, compact))
                return EqualsIgnoringCase(full, fullName);
        }
    }
    return EqualsIgnoringCase(name, fullName);
}

bool Header::IsWellFormed() const {
    return IsToken(name) && !BreaksLine(value);
}

Message Message::CreateRequest(const Uri& target, const NameAddress& from, const NameAddress& to,
                               std::string_view callId, const CSeq& sequence) {
    Message request;
    request.method_ = sequence.method;
    request.requestUri_ = target;
    request.headers_ = {{"Max-Forwards", "70"},
                        {"From", from.ToString()},
                        {"To", to.ToString()},
                        {"Call-ID", std::string(callId)},
                        {"CSeq", sequence.ToString()}};
    return request;
}

Message Message::CreateResponse(int code, std::string_view reason) const {
    Message response;
    response.method_ = method_;
    response.status_ = StatusLine::Of(code, reason);
    response.local_ = local_;
    // Only a response that can establish a dialog carries the route back.
    const bool carriesRoute = code > kTrying && !IsFailure(code) && method_ != "REGISTER";
    for (const Header& header : headers_) {
        if (std::ranges::any_of(kHeadersOfEveryResponse, [&](auto name) { return header.Is(name); }) ||
            (carriesRoute && header.Is("Record-Route")))
            response.headers_.push_back(header);
    }
    return response;
}

std::optional<std::string> Message::Find(std::string_view name) const {
    const auto header = std::ranges::find_if(headers_, Named(name));
    return header == headers_.end() ? std::nullopt : std::optional(header->value);
}

std::vector<std::string> Message::FindAll(std::string_view name) const {
    std::vector<std::string> values;
    for (const Header& header : headers_) {
        if (header.Is(name))
            values.push_back(header.value);
    }
    return values;
}

std::vector<std::string> Message::FindItems(std::string_view name) const {
    std::vector<std::string> items;
    for (const std::string& value : FindAll(name)) {
        for (const auto item : Split(value, ','))
            items.emplace_back(item);
    }
    return items;
}

bool Message::HasItem(std::string_view name, std::string_view item) const {
    return std::ranges::any_of(FindItems(name), [&](const auto& found) { return EqualsIgnoringCase(found, item); });
}

void Message::Add(std::string_view name, std::string_view value) {
    headers_.push_back({std::string(name), std::string(value)});
}

void Message::Add(const HeaderList& headers) {
    headers_.insert(headers_.end(), headers.begin(), headers.end());
}

void Message::Set(std::string_view name, std::string_view value) {
    if (const auto header = std::ranges::find_if(headers_, Named(name)); header != headers_.end())
        header->value = value;
    else
        Add(name, value);
}

void Message::Remove(std::string_view name) {
    std::erase_if(headers_, Named(name));
}

void Message::SetRouteSet(const std::vector<std::string>& routeSet) {
    const auto first = routeSet.empty() ? std::nullopt : NameAddress::Parse(routeSet.front());
    strictlyRouted_ = first && !first->uri.Parameter("lr");
    for (size_t i = strictlyRouted_ ? 1 : 0; i < routeSet.size(); ++i)
        Add("Route", routeSet[i]);
    if (strictlyRouted_) {
        Add("Route", '<' + requestUri_.ToRequestUri() + '>');
        requestUri_ = first->uri;
    }
}

Message Message::CreateCompanion(std::string_view method) const {
    Message companion = CreateRequest(requestUri_, From(), To(), CallId(), {Sequence().number, std::string(method)});
    companion.headers_.insert(companion.headers_.begin(), {"Via", Find("Via").value_or("")});
    for (const std::string& route : FindAll("Route"))
        companion.Add("Route", route);
    companion.strictlyRouted_ = strictlyRouted_;
    return companion;
}

void Message::SetBody(std::string_view contentType, std::string body) {
    Set("Content-Type", contentType);
    body_ = std::move(body);
}

std::string Message::Print() const {
    std::string text = IsRequest() ? method_ + ' ' + requestUri_.ToRequestUri() + " SIP/2.0\r\n" : status_.ToString();
    for (const Header& header : headers_)
        text.append(header.name).append(": ").append(header.value).append("\r\n");
    return text.append("Content-Length: ").append(std::to_string(body_.size())).append("\r\n\r\n").append(body_);
}

std::string Message::Describe() const {
    return (IsRequest() ? "Request msg " : "Response msg " + std::to_string(Code()) + '/') + method_ +
           "/cseq=" + std::to_string(Sequence().number);
}

}  // namespace zelmo::stack::sip

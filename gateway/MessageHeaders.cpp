#include "gateway/MessageHeaders.h"

#include <algorithm>

#include "common/PointerList.h"
#include "services/Log.h"

namespace zelmo {
namespace {

using stack::sip::Header;

constexpr std::string_view kHeadersOfTheStack[] = {
    "Accept",       "Allow",   "Authorization",    "Call-ID",     "Content-Type",       "CSeq",
    "Expires",      "From",    "Max-Forwards",     "Min-Expires", "Proxy-Authenticate", "Proxy-Authorization",
    "Record-Route", "Require", "Retry-After",      "Route",       "Supported",          "To",
    "Unsupported",  "Via",     "WWW-Authenticate",
};

bool BelongsToTheStack(const Header& header) {
    return std::ranges::any_of(kHeadersOfTheStack, [&](std::string_view name) { return header.Is(name); });
}

Header AsTheHostSeesIt(const Header& header) {
    if (header.Is("Contact")) {
        const auto contact = stack::sip::NameAddress::Parse(header.value);
        return {"Contact", contact ? contact->uri.ToRequestUri() : header.value};
    }
    if (header.Is("Event") || header.Is("Subscription-State"))
        return {header.name, stack::sip::TokenWithParameters::Parse(header.value).token};
    return header;
}

Header ReadHeader(IMessageHeaders& headers, long index) {
    Bstr name, value;
    CheckHResult(headers.GetHeader(index, name.Put(), value.Put()), "headers->GetHeader(index, &name, &value)");
    Assert(name, "name != 0");
    Assert(value, "value != 0");
    Header header{name.Narrow(), value.Narrow()};
    if (!header.IsWellFormed())
        ThrowException("header %li has an invalid name or a line break in its value", index);
    Trace(nullptr, ">> IMessageHeaders::GetHeader() returns '%s' = '%s'", header.name.c_str(), header.value.c_str());
    return header;
}

}  // namespace

MessageHeaders::MessageHeaders(stack::sip::HeaderList entries)
    : ComObject("MessageHeaders"),
      entries_(std::move(entries)),
      live_(this, "MessageHeaders", "MessageHeaders::MessageHeaders") {}

HRESULT MessageHeaders::get_Count(long* count) {
    static constexpr const char* kMethod = "MessageHeaders::get_Count";
    return PublicMethod(kMethod, kMethod, [&] {
        RequireArgument(count, "count", kMethod);
        *count = static_cast<long>(entries_.size());
    });
}

HRESULT MessageHeaders::GetHeader(long index, BSTR* name, BSTR* value) {
    static constexpr const char* kMethod = "MessageHeaders::GetHeader";
    return PublicMethod(kMethod, kMethod, [&] {
        RequireArgument(name, "name", kMethod);
        RequireArgument(value, "value", kMethod);
        if (static_cast<size_t>(index) >= entries_.size())
            ThrowListIndexOutOfBounds();
        Bstr nameCopy(entries_[index].name), valueCopy(entries_[index].value);
        *name = nameCopy.Detach();
        *value = valueCopy.Detach();
    });
}

ComPtr<MessageHeaders> ExportHeadersFromPJSIP(const stack::sip::Message* msg) {
    RequireArgument(msg, "msg", "ExportHeadersFromPJSIP");
    stack::sip::HeaderList entries;
    for (const Header& header : msg->Headers()) {
        if (!BelongsToTheStack(header))
            entries.push_back(AsTheHostSeesIt(header));
    }
    return MakeCom<MessageHeaders>(std::move(entries));
}

void ImportHeaders2PJSIP(stack::sip::HeaderList* tdata, IMessageHeaders* headers) {
    RequireArgument(headers, "headers", "ImportHeaders2PJSIP");
    RequireArgument(tdata, "tdata", "ImportHeaders2PJSIP");
    long count = 0;
    CheckHResult(headers->get_Count(&count), "headers->get_Count(&count)");
    for (long index = 0; index < count; ++index)
        tdata->push_back(ReadHeader(*headers, index));
}

}  // namespace zelmo

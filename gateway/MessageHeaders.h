#pragma once

#include "services/ComObject.h"
#include "services/LiveObject.h"
#include "stack/sip/Message.h"

namespace zelmo {

/// Headers of a received message, for the host. They never change, so any thread may read and release them.
class MessageHeaders final : public ComObject<IMessageHeaders> {
public:
    explicit MessageHeaders(stack::sip::HeaderList entries);

    HRESULT get_Count(long* count) override;
    HRESULT GetHeader(long index, BSTR* name, BSTR* value) override;

private:
    const stack::sip::HeaderList entries_;
    LiveObject live_;
};

/// The message's Contact URIs and the headers that the stack does not act on itself, in their order.
ComPtr<MessageHeaders> ExportHeadersFromPJSIP(const stack::sip::Message* msg);

/// Appends the host's headers to those of an outgoing message. It calls the host, so the SIP lock is not held.
/// Raises for a name or value that would not print as one header.
void ImportHeaders2PJSIP(stack::sip::HeaderList* tdata, IMessageHeaders* headers);

}  // namespace zelmo

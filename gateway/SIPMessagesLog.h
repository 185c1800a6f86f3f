#pragma once

#include "stack/sip/Transport.h"

/// Shows the host every SIP message, and makes SIP symmetric if the settings ask for that.
namespace zelmo::SIPMessagesLog {

/// Runs on the signalization thread, before anything else sees the message.
void OnRxMessage(std::string_view packet, stack::sip::Message& message);

/// Runs on the sending thread, under the SIP lock.
void OnTxMessage(const stack::sip::Packet& packet);

}  // namespace zelmo::SIPMessagesLog

#pragma once

namespace Zelmo_SIP {

/// What a log record is about.
enum class LogModule : long {
    General = 4,
    InterfaceTrace = 5,  ///< calls between host and gateway
    Authorization = 6,   ///< digest authorisation and the registrar
    Delay = 7,           ///< operations that took too long
    Media = 8,           ///< the media processor and RTP
    Status = 9,          ///< the report that comes every 10 seconds
    Stack = 10,          ///< the protocol stack
    SipPacketDrops = 15,
    UdpRelay = 17,
};

enum class LogLevel : long { Error = 0, Warning = 1, Info = 2, Debug = 3, Verbose = 4 };

}  // namespace Zelmo_SIP

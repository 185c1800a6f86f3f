// The ways to the host's log. Any thread may use them; they never raise, and write nothing while no gateway runs.
#pragma once

#include <string_view>

#include "common/ILog.h"

namespace zelmo {

/// Writes a record formatted as by printf. The object name may be null.
[[gnu::format(printf, 4, 5)]] void Log(LogModule module, LogLevel level, const char* objectName, const char* format,
                                       ...);

/// The same for the trace of a call between host and gateway: LogModule::InterfaceTrace at LogLevel::Debug.
[[gnu::format(printf, 2, 3)]] void Trace(const char* objectName, const char* format, ...);

/// Writes a finished text to the given callback object, which need not be the running gateway's.
void WriteHostLog(IMediaGatewayCallback& mgc, LogModule module, LogLevel level, const char* objectName,
                  std::string_view text);

/// The level that the host wants for a module; Error when it does not say.
LogLevel GetHostLogLevel(LogModule module);

/// The sinks for the runtime's classes; never null.
ILog* ErrorLog();  ///< LogModule::General
ILog* DelayLog();  ///< LogModule::Delay
ILog* DumpLog();   ///< LogModule::Status, always verbose

/// The writer of the protocol stack's log.
void WritePjLog(int stackLevel, std::string_view text);

}  // namespace zelmo

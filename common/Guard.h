// Where errors and processor faults stop and become log records. Without a log they go to the debugger output.
#pragma once

#include <optional>
#include <string_view>

#include "common/Exception.h"
#include "common/ILog.h"
#include "platform/FaultGuard.h"

namespace zelmo {

/// Writes "PREFIX MESSAGE" and the details as an error.
void LogException(const Exception& exception, ILog* log, std::string_view prefix);

/// Writes "PREFIX (code 0x...)" as an error; for an access violation also the thread, the access and the address.
void LogStructuredException(const platform::Fault& fault, ILog* log, std::string_view prefix,
                            std::string_view remark = {});

/// Runs the body. An Exception is logged as "exception in FUNCTION" and gives false; anything else passes.
bool CatchException(ILog* log, std::string_view function, Action body);

/// Runs the body. Whatever ends it early, a processor fault included, is logged as "unknown exception in FUNCTION"
/// and gives false.
bool CatchAll(ILog* log, std::string_view function, Action body);

/// Like CatchAll without a word, for the logging itself.
bool IgnoreFailure(Action body);

}  // namespace zelmo

#pragma once

#include <chrono>
#include <source_location>
#include <string>

#include "common/ILog.h"

namespace zelmo {

/// The start of an operation that may take too long. The function's name is borrowed; a null log reports nothing.
struct DelayMeasure {
    using Clock = std::chrono::steady_clock;

    DelayMeasure(ILog* sink, const char* function, std::source_location location = std::source_location::current())
        : log(sink), functionName(function), where(location) {}
    /// Measured from a moment already read, such as the end of the operation before it.
    DelayMeasure(ILog* sink, const char* function, Clock::time_point from,
                 std::source_location location = std::source_location::current())
        : log(sink), functionName(function), where(location), start(from) {}

    double ElapsedMs() const { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }
    /// The moment that lies the given milliseconds after the start.
    Clock::time_point After(double milliseconds) const {
        return start +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(milliseconds));
    }

    ILog* log;
    const char* functionName;
    std::source_location where;
    Clock::time_point start = Clock::now();
};

/// Returns the elapsed milliseconds. Beyond the warning limit it logs them with the names that are not null: for
/// debugging, or beyond the critical limit as a warning. It never raises, and allocates only when it logs.
double CheckDelay(const char* objectName, const char* actionName, double warningMs, double criticalMs,
                  const DelayMeasure& record);

/// Measures its own lifetime, and checks it as CheckDelay does. The names are borrowed.
class ScopedDelay {
public:
    ScopedDelay(ILog* log, const char* functionName, const char* objectName, const char* actionName, double warningMs,
                double criticalMs, std::source_location where = std::source_location::current())
        : record_(log, functionName, where),
          objectName_(objectName),
          actionName_(actionName),
          warningMs_(warningMs),
          criticalMs_(criticalMs) {}
    ScopedDelay(const ScopedDelay&) = delete;
    ~ScopedDelay() { CheckDelay(objectName_, actionName_, warningMs_, criticalMs_, record_); }

private:
    DelayMeasure record_;
    const char* objectName_;
    const char* actionName_;
    double warningMs_;
    double criticalMs_;
};

}  // namespace zelmo

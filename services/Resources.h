// The resources lock, which guards the term graph and all media state, and the timing of what runs under it.
//
// Media threads and receiver threads hold it for reading, also while they call the host. Whoever changes the graph
// holds it for writing; asking for that from a media callback raises an Exception.
#pragma once

#include <source_location>

#include "common/DelayMeasure.h"
#include "common/LockRW.h"

namespace zelmo {

/// `who` names the operation in the log.
void WaitToWriteResources(const char* who, std::source_location where = std::source_location::current());
void WaitToReadResources(const char* who, std::source_location where = std::source_location::current());
void UnlockResources(const char* who, std::source_location where = std::source_location::current());

/// What the calling thread holds.
LockRW::Access HeldResourcesAccess();

template <void (*Wait)(const char*, std::source_location)>
class ScopedResources {
public:
    explicit ScopedResources(const char* who, std::source_location where = std::source_location::current())
        : who_(who), where_(where) {
        Wait(who, where);
    }
    ScopedResources(const ScopedResources&) = delete;
    ~ScopedResources() { UnlockResources(who_, where_); }

private:
    const char* who_;
    std::source_location where_;
};

using WriteAccess = ScopedResources<WaitToWriteResources>;
using ReadAccess = ScopedResources<WaitToReadResources>;

/// Checks against the limits of the media path: above 15 ms the delay log hears of it, above 80 ms the record's own
/// log too. The object name may be null. Returns the elapsed milliseconds.
double CheckCriticalDelay(const DelayMeasure& record, const char* objectName);

/// The stack's hooks around a socket send. A thread has one such measure at a time, so nothing is allocated.
void* BeginPjsipDelayMeasure(const char* functionName, std::source_location where);
void EndPjsipDelayMeasure(void* record, const char* actionName, double warningMs, double criticalMs);

}  // namespace zelmo

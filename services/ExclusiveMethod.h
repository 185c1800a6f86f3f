#pragma once

#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"

namespace zelmo {

/// A PublicMethod of a running gateway's media object whose body holds the resources lock for writing, and so runs
/// between two ticks.
inline HRESULT ExclusiveMethod(const char* name, Action body) {
    return PublicMethod(name, [&] {
        Services().RequireCreated();
        const WriteAccess access(name);
        body();
    });
}

/// One that stores what `read` returns in its out-argument, which it names when the host passes null.
template <class Value, class Read>
HRESULT ExclusiveGetter(const char* name, const char* argument, Value* value, const Read& read) {
    return ExclusiveMethod(name, [&] {
        RequireArgument(value, argument, name);
        *value = read();
    });
}

}  // namespace zelmo

#include "services/LiveObject.h"

#include "common/ObjectRegistry.h"
#include "services/MediaGatewayCommon.h"

namespace zelmo {

LiveObject::LiveObject(const void* object, const char* kind, const char* function, std::optional<std::string> name,
                       std::source_location where)
    : object_(object) {
    const auto registry = Services().objectRegistry.Get();
    if (registry && registry->Register(object, std::move(name), kind, function, where))
        registry_ = registry;
}

LiveObject::~LiveObject() {
    if (const auto registry = registry_.lock())
        registry->Unregister(object_);
}

void LiveObject::Rename(std::string name) {
    if (const auto registry = registry_.lock())
        registry->Rename(object_, std::move(name));
}

}  // namespace zelmo

#pragma once

#include "common/Host.h"
#include "services/LiveObject.h"

namespace zelmo {

/// A reference to an object of the host, shown in the object registry for as long as it is held. It may be empty.
template <class Interface>
class Registered {
public:
    Registered() = default;
    /// Kind and function are literals.
    Registered(ComPtr<Interface> object, const char* kind, const char* function,
               std::source_location where = std::source_location::current())
        : object_(std::move(object)),
          entry_(object_ ? std::make_unique<LiveObject>(object_.Get(), kind, function, std::nullopt, where) : nullptr) {
    }

    const ComPtr<Interface>& Get() const { return object_; }

private:
    ComPtr<Interface> object_;
    std::unique_ptr<LiveObject> entry_;
};

}  // namespace zelmo

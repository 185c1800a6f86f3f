#pragma once

#include <memory>
#include <mutex>

#include "common/Exception.h"

namespace zelmo {

[[noreturn]] inline void ThrowNotCreated() {
    Throw("MediaGateway is not created");
}

/// A component that exists between the gateway's Create and its Destroy. Any thread may take it; a share taken just
/// before Destroy keeps the object, by then stopped, in memory until it is dropped.
template <class T>
class Published {
public:
    /// Null while there is none.
    std::shared_ptr<T> Get() const {
        const std::lock_guard lock(mutex_);
        return object_;
    }

    /// Raises "MediaGateway is not created" while there is none.
    std::shared_ptr<T> Require() const {
        std::shared_ptr<T> object = Get();
        if (!object)
            ThrowNotCreated();
        return object;
    }

    void Publish(std::shared_ptr<T> object) {
        const std::lock_guard lock(mutex_);
        object_.swap(object);
    }

    std::shared_ptr<T> Withdraw() {
        const std::lock_guard lock(mutex_);
        return std::move(object_);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> object_;
};

}  // namespace zelmo

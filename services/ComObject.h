#pragma once

#include <mutex>
#include <string>

#include "services/PublicMethod.h"

namespace zelmo {

/// The base of every object that the gateway hands to a host: its interfaces, and a last Release that cannot throw.
template <class... Interfaces>
class ComObject : public Implements<Interfaces...> {
protected:
    /// The name is a literal, for the log.
    explicit ComObject(const char* className) : className_(className) {}

    /// What the last Release does.
    virtual void Dispose() { delete this; }

private:
    void OnLastRelease() final {
        CatchAll(std::string(className_) + "::Release", [this] { Dispose(); });
    }

    const char* className_;
};

/// Reaches a ComObject without keeping it alive. The object clears the link before it goes. Any thread may use it.
template <class T>
class WeakLink {
public:
    explicit WeakLink(T* object) : object_(object) {}

    /// Empty once the object's last reference has gone.
    ComPtr<T> Lock() {
        const std::lock_guard lock(mutex_);
        return ComPtr<T>::Adopt(object_ && object_->TryAddRef() ? object_ : nullptr);
    }

    bool IsCleared() {
        const std::lock_guard lock(mutex_);
        return !object_;
    }

    void Clear() {
        const std::lock_guard lock(mutex_);
        object_ = nullptr;
    }

private:
    std::mutex mutex_;
    T* object_;
};

}  // namespace zelmo

#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "common/Exception.h"

namespace zelmo {

[[noreturn]] inline void ThrowListIndexOutOfBounds() {
    Throw("list index out of bounds");
}

/// A short list of objects in the order of their adding; the kind of pointer says whether it owns them. Not locked.
template <class T, class Pointer = T*>
class PointerList {
public:
    T* Add(Pointer item) {
        if (items_.size() == items_.capacity())
            items_.reserve(items_.capacity() + kGrowBy);
        return Address(items_.emplace_back(std::move(item)));
    }

    size_t GetCount() const { return items_.size(); }
    bool IsEmpty() const { return items_.empty(); }
    bool Contains(const T* item) const { return Find(item) != end(); }

    T* GetItem(size_t index) const {
        if (index >= items_.size())
            ThrowListIndexOutOfBounds();
        return Address(items_[index]);
    }

    size_t IndexOf(const T* item) const {
        const auto found = Find(item);
        if (found == end())
            Throw("item not found in list");
        return found - begin();
    }

    /// An owned item goes only after it has left the list.
    void RemoveAt(size_t index) {
        if (index >= items_.size())
            ThrowListIndexOutOfBounds();
        [[maybe_unused]] const Pointer removed = std::move(items_[index]);
        items_.erase(begin() + index);
    }

    void Remove(const T* item) { RemoveAt(IndexOf(item)); }

    /// Keeps the room, so that refilling the list allocates nothing.
    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    static constexpr size_t kGrowBy = 5;

    static T* Address(const Pointer& item) { return item ? &*item : nullptr; }

    auto Find(const T* item) const {
        return std::find_if(begin(), end(), [&](const Pointer& held) { return Address(held) == item; });
    }

    std::vector<Pointer> items_;
};

template <class T>
using OwningPointerList = PointerList<T, std::unique_ptr<T>>;

}  // namespace zelmo

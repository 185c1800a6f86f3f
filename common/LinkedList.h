#pragma once

#include <list>

#include "common/Exception.h"

namespace zelmo {

/// A list whose nodes stay where they are until they are unlinked. Not locked.
template <class T>
class LinkedList {
public:
    using Node = typename std::list<T>::iterator;

    Node Append(T item) { return items_.insert(end(), std::move(item)); }

    /// The sentinel, which is also end(), when the list is empty.
    Node First() { return items_.begin(); }

    T Unlink(Node node) {
        if (node == end())
            Throw("cannot unlink first element of linked list");
        T item = std::move(*node);
        items_.erase(node);
        return item;
    }

    size_t GetCount() const { return items_.size(); }
    void Clear() { items_.clear(); }

    Node begin() { return First(); }
    Node end() { return items_.end(); }

private:
    std::list<T> items_;
};

}  // namespace zelmo

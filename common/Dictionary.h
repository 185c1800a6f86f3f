#pragma once

#include <unordered_map>

#include "common/Exception.h"

namespace zelmo {

template <class Key>
struct KeyAlreadyExistsException : Exception {
    explicit KeyAlreadyExistsException(Key added) : Exception("key already exists in dictionary"), key(added) {}
    Key key;
};

template <class Key>
struct KeyNotFoundException : Exception {
    explicit KeyNotFoundException(Key wanted) : Exception("key was not found in dictionary"), key(wanted) {}
    Key key;
};

/// A hash table in which adding a key twice, or removing one that is not there, is an error. Not locked.
template <class Key, class Value>
class Dictionary {
public:
    /// Null when the key is not there.
    Value* Find(const Key& key) {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second;
    }

    void Add(const Key& key, Value value) {
        if (!entries_.try_emplace(key, std::move(value)).second)
            Throw(std::make_unique<KeyAlreadyExistsException<Key>>(key));
    }

    Value Remove(const Key& key) {
        auto entry = entries_.extract(key);
        if (!entry)
            Throw(std::make_unique<KeyNotFoundException<Key>>(key));
        return std::move(entry.mapped());
    }

    size_t GetCount() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    static constexpr size_t kBucketCount = 127;

    std::unordered_map<Key, Value> entries_{kBucketCount};
};

}  // namespace zelmo

#pragma once

#include <mutex>
#include <optional>
#include <source_location>
#include <string>

#include "common/Dictionary.h"
#include "common/ILog.h"
#include "common/LinkedList.h"
#include "platform/System.h"

namespace zelmo {

/// The long-lived objects that exist, in the order of their making, so that leaks show. Any thread may use it.
class ObjectRegistry {
public:
    /// Kind and function are literals. False, and no change, when the object is registered already.
    bool Register(const void* object, std::optional<std::string> name, const char* kind, const char* function,
                  std::source_location where = std::source_location::current());
    /// False when the object is not registered.
    bool Unregister(const void* object);
    /// The registry keeps a copy of each name, so that a dump never reads one that is being changed.
    void Rename(const void* object, std::string name);

    size_t Count();
    /// Writes a line for each object.
    void Dump(ILog& log);

private:
    struct Entry {
        const void* object;
        std::optional<std::string> name;
        const char* kind;
        const char* function;
        std::source_location where;
        platform::LocalTime registered;
    };

    std::mutex section_;
    LinkedList<Entry> entries_;
    Dictionary<const void*, LinkedList<Entry>::Node> index_;
};

}  // namespace zelmo

#pragma once

#include <memory>
#include <optional>
#include <source_location>
#include <string>

namespace zelmo {

class ObjectRegistry;

/// Keeps an object in the running gateway's registry for as long as this lives. Kind and function are literals.
class LiveObject {
public:
    LiveObject(const void* object, const char* kind, const char* function, std::optional<std::string> name = {},
               std::source_location where = std::source_location::current());
    LiveObject(const LiveObject&) = delete;
    ~LiveObject();

    void Rename(std::string name);

private:
    const void* object_;
    std::weak_ptr<ObjectRegistry> registry_;
};

}  // namespace zelmo

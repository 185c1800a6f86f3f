#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zelmo::platform {

/// A shared library loaded by name, or none. It is unloaded with this object.
class Library {
public:
    Library() = default;

    /// Loads the file of that name in this library's own folder; without one, the system searches for it.
    static Library Load(const std::string& fileName);

    bool IsLoaded() const { return handle_ != nullptr; }

    /// Stores the address of an exported function; false when there is none of that name.
    template <class Function>
    bool Find(const char* name, Function*& function) const {
        function = reinterpret_cast<Function*>(FindSymbol(name));
        return function != nullptr;
    }

    /// Leaves the library loaded until the process ends.
    void Pin() { handle_.get_deleter().pinned = true; }

private:
    struct Unloader {
        void operator()(void* handle) const;
        bool pinned;
    };

    void* FindSymbol(const char* name) const;

    std::unique_ptr<void, Unloader> handle_;
};

/// Where the library that holds this code is loaded.
uintptr_t ModuleHandle();
/// The folder that it was loaded from, with a '/' at the end.
std::string ModuleFolder();

}  // namespace zelmo::platform

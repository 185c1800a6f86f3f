#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zelmo::platform {

/// A shared library, or none. It is unloaded with this object.
class Library {
public:
    Library() = default;

    /// Loads a library of the system, which the loader searches for by name, or the file at a path.
    static Library Load(const std::string& name);
    /// Loads the file of that name in the folder, which must be absolute, and nowhere else: a plug-in, which lies
    /// beside the library that loads it.
    static Library LoadFrom(const std::string& folder, const std::string& fileName);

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

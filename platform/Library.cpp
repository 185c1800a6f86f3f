#include "platform/Library.h"

#include <dlfcn.h>

#include <filesystem>

namespace zelmo::platform {
namespace {

Dl_info OwnModule() {
    Dl_info module{};
    dladdr(reinterpret_cast<void*>(&OwnModule), &module);
    return module;
}

std::string FindOwnFolder() {
    std::error_code ignored;
    return std::filesystem::absolute(OwnModule().dli_fname, ignored).remove_filename();
}

// Found while the library loads: the name may be relative, and the host may change its working folder later.
const std::string ownFolder = FindOwnFolder();

}  // namespace

Library Library::Load(const std::string& name) {
    Library library;
    library.handle_.reset(dlopen(name.c_str(), RTLD_NOW));
    return library;
}

Library Library::LoadFrom(const std::string& folder, const std::string& fileName) {
    // A relative path would be taken from the working folder, and a bare name searched for.
    if (!std::filesystem::path(folder).is_absolute())
        return {};
    return Load((std::filesystem::path(folder) / fileName).string());
}

void Library::Unloader::operator()(void* handle) const {
    if (!pinned)
        dlclose(handle);
}

void* Library::FindSymbol(const char* name) const {
    return handle_ ? dlsym(handle_.get(), name) : nullptr;
}

uintptr_t ModuleHandle() {
    return reinterpret_cast<uintptr_t>(OwnModule().dli_fbase);
}

std::string ModuleFolder() {
    return ownFolder;
}

}  // namespace zelmo::platform

/*
 * Keeps one dlopen handle per object, turns loader failures into one-line reasons, and finds the
 * executable's directory through /proc.
 */
#include "engine/platform/shared_library.hpp"

#include <dlfcn.h>

#include <filesystem>

namespace engine {

bool SharedLibrary::open(const std::string& file, std::string& error) {
    // An open handle wins whatever `file` names; another library needs close() first.
    if (handle_) return true;
    // Lazy binding: of a large library the game calls a handful of functions.
    handle_ = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error = why ? why : file + ": cannot be loaded";
        return false;
    }
    file_ = file;
    return true;
}

void SharedLibrary::close() {
    if (handle_) ::dlclose(handle_);
    // Null makes a repeated close() do nothing and lets open() load again.
    handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name, std::string& error) const {
    if (!handle_) {
        error = "no library is open to look up " + std::string(name);
        return nullptr;
    }
    void* fn = ::dlsym(handle_, name);
    if (!fn) error = file_ + " lacks " + name;
    return fn;
}

std::string executableDir() {
    std::error_code ec;
    // A link to /opt/game/run gives /opt/game; with `ec`, a failed read does not throw.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace engine

// Libraries that only a window, sound or a network fetch needs are opened when first used, so a headless
// run never maps them (nor pays for their relocations and start-up code).
#pragma once
#include <string>

namespace engine {

class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    // Libraries stay mapped for the whole process: their code may still run from atexit handlers and
    // threads they started.
    ~SharedLibrary() = default;

    // False with the loader's one-line reason in `error`.
    bool open(const std::string& file, std::string& error);
    bool isOpen() const { return handle_ != nullptr; }
    // Null when the library lacks `name`; `error` then says which one.
    void* symbol(const char* name, std::string& error) const;

    // Fills each entry point of a table from its name; false at the first one missing.
    template <class Fn>
    bool bind(Fn*& fn, const char* name, std::string& error) const {
        fn = reinterpret_cast<Fn*>(symbol(name, error));
        return fn != nullptr;
    }

private:
    void* handle_ = nullptr;
    std::string file_;
};

// The directory that holds the running executable, without a trailing slash; empty when unknown.
std::string executableDir();

}  // namespace engine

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
    // Libraries stay mapped for the whole process unless closed: their code may still run from atexit
    // handlers and threads they started.
    ~SharedLibrary() = default;
    // Unmaps the library (and what only it brought in). Only for one that started no thread and whose
    // entry points nobody holds any more.
    void close();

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

// A library with its table of entry points, opened once for the process (a function-local static of
// the one function that hands out the table): entry points are no game's state. One needed only for a
// moment is a local object instead, closed when done.
template <class Api>
class LibraryApi {
public:
    // `bind(library, api, error)` fills the table, false at the first entry point missing. `what` and
    // `package` name the library and its package in the reason given when it cannot be opened.
    template <class Bind>
    LibraryApi(const char* file, const char* what, const char* package, Bind bind) {
        std::string why;
        if (!library_.open(file, why))
            error_ = std::string(what) + " is not installed (package " + package + "): " + why;
        else if (!bind(library_, api_, why))
            error_ = why;
        else
            ok_ = true;
    }
    // Null with the reason when the library or one of its entry points is missing.
    const Api* get(std::string& error) const {
        if (!ok_) error = error_;
        return ok_ ? &api_ : nullptr;
    }
    // See SharedLibrary::close; the table is empty after it.
    void close() {
        library_.close();
        api_ = Api{};
        error_ = "the library was closed";
        ok_ = false;
    }

private:
    SharedLibrary library_;
    Api api_;
    std::string error_;
    bool ok_ = false;
};

// The directory that holds the running executable, without a trailing slash; empty when unknown.
std::string executableDir();

}  // namespace engine

#include "engine/platform/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

bool readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    // One more than its size, so that the read that finds the end needs no room of its own.
    text.resize(size_t(st.st_size > 0 ? st.st_size : 0) + 1);
    size_t got = 0;
    for (ssize_t n; (n = ::read(fd, text.data() + got, text.size() - got)) > 0;) {
        got += size_t(n);
        if (got == text.size()) text.resize(text.size() * 2);
    }
    ::close(fd);
    text.resize(got);
    return true;
}

}  // namespace engine

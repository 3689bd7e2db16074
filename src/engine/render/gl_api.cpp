// Storage and loading of the OpenGL entry points.
#include "engine/render/gl_api.hpp"

namespace engine::gl {

// Expands the shared function list twice: first to define each pointer as null, then in load() to
// fill them in list order. A failed lookup stops there, leaving later pointers as they were.
#define OXBRINE_GL_DEFINE(type, name) type name = nullptr;
OXBRINE_GL_FUNCTIONS(OXBRINE_GL_DEFINE)
#undef OXBRINE_GL_DEFINE

bool load(void* (*lookup)(const char*), std::string& error) {
#define OXBRINE_GL_LOAD(type, name)               \
    name = reinterpret_cast<type>(lookup(#name)); \
    if (!name) {                                  \
        error = "the OpenGL driver lacks " #name; \
        return false;                             \
    }
    OXBRINE_GL_FUNCTIONS(OXBRINE_GL_LOAD)
#undef OXBRINE_GL_LOAD
    return true;
}

}  // namespace engine::gl

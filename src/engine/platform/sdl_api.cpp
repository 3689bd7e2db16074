#include "engine/platform/sdl_api.hpp"

#include "engine/platform/shared_library.hpp"

namespace engine {

namespace {

template <class Api>
struct Loaded {
    SharedLibrary library;
    Api api;
    std::string error;
    bool ok = false;
};

void openSdl(Loaded<SdlApi>& l) {
    std::string why;
    if (!l.library.open("libSDL2-2.0.so.0", why)) {
        l.error = "SDL2 is not installed (package libsdl2-2.0-0): " + why;
        return;
    }
#define OXBRINE_SDL_BIND(name) \
    if (!l.library.bind(l.api.name, "SDL_" #name, why)) return void(l.error = why);
    OXBRINE_SDL_FUNCTIONS(OXBRINE_SDL_BIND)
#undef OXBRINE_SDL_BIND
    l.ok = true;
}

void openTtf(Loaded<TtfApi>& l) {
    std::string why;
    if (!l.library.open("libSDL2_ttf-2.0.so.0", why)) {
        l.error = "SDL_ttf is not installed (package libsdl2-ttf-2.0-0): " + why;
        return;
    }
#define OXBRINE_TTF_BIND(name) \
    if (!l.library.bind(l.api.name, "TTF_" #name, why)) return void(l.error = why);
    OXBRINE_TTF_FUNCTIONS(OXBRINE_TTF_BIND)
#undef OXBRINE_TTF_BIND
    l.ok = true;
}

}  // namespace

// Process-wide and filled once: entry points of a library, like the GL ones, are no game's state.
const SdlApi* loadSdl(std::string& error) {
    static Loaded<SdlApi> loaded;
    static const bool opened = (openSdl(loaded), true);
    (void)opened;
    if (!loaded.ok) error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}

const TtfApi* loadTtf(std::string& error) {
    static Loaded<TtfApi> loaded;
    static const bool opened = (openTtf(loaded), true);
    (void)opened;
    if (!loaded.ok) error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace engine

/*
 * Fills the SDL and SDL_ttf tables by symbol name, one lookup per list entry, so one missing
 * function makes the whole library unavailable.
 */
#include "engine/platform/sdl_api.hpp"

#include "engine/platform/shared_library.hpp"

namespace engine {

namespace {

bool bindSdl(const SharedLibrary& library, SdlApi& api, std::string& why) {
#define OXBRINE_SDL_BIND(name) \
    if (!library.bind(api.name, "SDL_" #name, why)) return false;
    OXBRINE_SDL_FUNCTIONS(OXBRINE_SDL_BIND)
#undef OXBRINE_SDL_BIND
    return true;
}

bool bindTtf(const SharedLibrary& library, TtfApi& api, std::string& why) {
#define OXBRINE_TTF_BIND(name) \
    if (!library.bind(api.name, "TTF_" #name, why)) return false;
    OXBRINE_TTF_FUNCTIONS(OXBRINE_TTF_BIND)
#undef OXBRINE_TTF_BIND
    return true;
}

}  // namespace

const SdlApi* loadSdl(std::string& error) {
    // A failure is kept too: later calls repeat its reason without another attempt.
    static const LibraryApi<SdlApi> sdl("libSDL2-2.0.so.0", "SDL2", "libsdl2-2.0-0", bindSdl);
    return sdl.get(error);
}

TtfLibrary::TtfLibrary() : library_("libSDL2_ttf-2.0.so.0", "SDL_ttf", "libsdl2-ttf-2.0-0", bindTtf) {}

TtfLibrary::~TtfLibrary() {
    std::string unused;
    // SDL_ttf counts its Init calls, so Quit repeats until none is left, before close() unmaps its
    // code.
    if (const TtfApi* ttf = library_.get(unused))
        while (ttf->WasInit() > 0) ttf->Quit();
    library_.close();
}

}  // namespace engine

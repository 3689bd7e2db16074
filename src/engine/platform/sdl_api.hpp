// SDL2 and SDL_ttf, opened at run time: only a window or a text atlas needs them, and with them come
// the X11, Wayland, sound-server, FreeType and HarfBuzz libraries.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

#include "engine/platform/shared_library.hpp"

namespace engine {

#define OXBRINE_SDL_FUNCTIONS(X) \
    X(CreateWindow)              \
    X(Delay)                     \
    X(DestroyWindow)             \
    X(GL_CreateContext)          \
    X(GL_DeleteContext)          \
    X(GL_GetDrawableSize)        \
    X(GL_GetProcAddress)         \
    X(GL_MakeCurrent)            \
    X(GL_SetAttribute)           \
    X(GL_SetSwapInterval)        \
    X(GL_SwapWindow)             \
    X(GetCurrentDisplayMode)     \
    X(GetDisplayBounds)          \
    X(GetDisplayDPI)             \
    X(GetError)                  \
    X(GetKeyboardState)          \
    X(GetWindowBordersSize)      \
    X(GetWindowDisplayIndex)     \
    X(GetWindowFlags)            \
    X(GetWindowPosition)         \
    X(GetWindowSize)             \
    X(InitSubSystem)             \
    X(PollEvent)                 \
    X(Quit)                      \
    X(QuitSubSystem)             \
    X(SetHint)                   \
    X(SetWindowBordered)         \
    X(SetWindowFullscreen)       \
    X(SetWindowMinimumSize)      \
    X(SetWindowPosition)         \
    X(SetWindowSize)             \
    X(WasInit)                   \
    X(ConvertSurfaceFormat)      \
    X(FreeSurface)               \
    X(LockSurface)               \
    X(UnlockSurface)

#define OXBRINE_TTF_FUNCTIONS(X) \
    X(CloseFont)                 \
    X(FontAscent)                \
    X(FontDescent)               \
    X(FontLineSkip)              \
    X(GlyphIsProvided32)         \
    X(GlyphMetrics32)            \
    X(Init)                      \
    X(OpenFont)                  \
    X(Quit)                      \
    X(RenderGlyph32_Blended)     \
    X(SetFontHinting)            \
    X(WasInit)

// SDL's entry points by their names without the SDL_ prefix: sdl.CreateWindow(...).
struct SdlApi {
#define OXBRINE_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    OXBRINE_SDL_FUNCTIONS(OXBRINE_SDL_POINTER)
#undef OXBRINE_SDL_POINTER
};

struct TtfApi {
#define OXBRINE_TTF_POINTER(name) decltype(&::TTF_##name) name = nullptr;
    OXBRINE_TTF_FUNCTIONS(OXBRINE_TTF_POINTER)
#undef OXBRINE_TTF_POINTER
};

// SDL is opened once for the process, on first use; null with a one-line reason (naming the package to
// install) when it is missing. The table never changes once filled.
const SdlApi* loadSdl(std::string& error);

// SDL_ttf for as long as this object lives: only the making of a glyph atlas needs it, and closing it
// unmaps FreeType and HarfBuzz too (2 MB of resident code a window run has no more use for). It starts
// no threads; SDL_ttf is shut down before it goes.
class TtfLibrary {
public:
    TtfLibrary();
    ~TtfLibrary();
    TtfLibrary(const TtfLibrary&) = delete;
    TtfLibrary& operator=(const TtfLibrary&) = delete;
    // Null with the reason, as loadSdl.
    const TtfApi* get(std::string& error) const { return library_.get(error); }

private:
    LibraryApi<TtfApi> library_;
};

}  // namespace engine

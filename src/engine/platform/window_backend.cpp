// The SDL2 window backend: a portrait, resizable, high-DPI window with a GL 3.3 core context, the
// primary pointer from mouse or first finger, frame pacing, and screenshots of the last frame.
#include "engine/platform/window_backend.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/input/keyboard.hpp"
#include "engine/input/pointer.hpp"
#include "engine/log/log.hpp"
#include "engine/platform/sdl_api.hpp"
#include "engine/render/png.hpp"
#include "engine/render/renderer.hpp"

namespace engine {

bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

namespace {

using SteadyClock = std::chrono::steady_clock;

void* lookupGl(const char* name) {
    std::string unused;
    return loadSdl(unused)->GL_GetProcAddress(name);
}

// A software GL driver starts a rasteriser thread per core, and glibc would give each thread that
// allocates an arena of its own: megabytes kept for a few small blocks. Two arenas keep the main
// thread's lock apart from the rest.
void fewerMallocArenas() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
#endif
}

// The atlases' scratch memory was freed on the painting thread, in an arena the main thread does not
// allocate from; its pages go back to the system rather than staying resident for the whole run.
void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

class WindowBackend : public Backend {
public:
    explicit WindowBackend(const SdlApi& sdl) : sdl_(sdl) {}
    ~WindowBackend() override {
        renderer_.reset();  // its GL objects go while the context is still current
        if (context_) sdl_.GL_DeleteContext(context_);
        if (window_) sdl_.DestroyWindow(window_);
        sdl_.QuitSubSystem(SDL_INIT_VIDEO);
        // The last SDL user shuts SDL down for good (its D-Bus connection included).
        if (sdl_.WasInit(SDL_INIT_EVERYTHING) == 0) sdl_.Quit();
    }

    bool open(const WindowConfig& config, std::string& error) {
        fewerMallocArenas();  // before the driver's threads start
        // The atlases need no GL: they are painted while SDL starts video and the window loads the
        // driver, which is most of a window's start-up, and handed to the renderer when it is made.
        std::future<render::Atlases> atlases;
        try {
            atlases = std::async(std::launch::async, render::paintAtlases);
        } catch (const std::system_error&) {
            atlases = std::async(std::launch::deferred, render::paintAtlases);
        }
        // Touches drive the pointer themselves; SDL's mouse copies of them would count twice.
        sdl_.SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        sdl_.SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        sdl_.SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
        sdl_.SetHint("SDL_SHUTDOWN_DBUS_ON_QUIT", "1");
        if (sdl_.InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video does not start: ") + sdl_.GetError();
            return false;
        }
        sdl_.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        sdl_.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        sdl_.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        sdl_.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // No depth in the window's own framebuffer: every pass draws into targets of the renderer's,
        // and the window only receives the finished frame (a software driver would keep 2 MB for it).
        sdl_.GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        window_ = sdl_.CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    config.width, config.height, flags);
        if (!window_) {
            error = std::string("SDL cannot create the window: ") + sdl_.GetError();
            return false;
        }
        sdl_.SetWindowMinimumSize(window_, 180, 320);
        context_ = sdl_.GL_CreateContext(window_);
        if (!context_) {
            error = std::string("no OpenGL 3.3 core context: ") + sdl_.GetError();
            return false;
        }
        sdl_.GL_MakeCurrent(window_, context_);
        vsync_ = config.vsync && sdl_.GL_SetSwapInterval(1) == 0;
        if (!vsync_) sdl_.GL_SetSwapInterval(0);
        targetFrame_ = 1.0 / double(config.targetFrameRate > 0 ? config.targetFrameRate : 60);
        renderer_ = std::make_unique<render::Renderer>();
        if (!renderer_->init(lookupGl, error, config.quality, atlases.get())) return false;
        releaseFreedMemory();
        const bool automatic = config.quality == render::Quality::Auto;
        const render::Quality start =
            automatic ? render::qualityForRenderer(renderer_->glRenderer()) : config.quality;
        // With vsync on a display slower than the target rate every frame waits for the display; that
        // wait is no reason to draw less.
        double budget = targetFrame_;
        SDL_DisplayMode mode{};
        if (vsync_ && sdl_.GetCurrentDisplayMode(sdl_.GetWindowDisplayIndex(window_), &mode) == 0 &&
            mode.refresh_rate > 0)
            budget = std::max(budget, 1.0 / double(mode.refresh_rate));
        governor_ = render::QualityGovernor(start, automatic, budget);
        renderer_->setQuality(governor_.tier());
        log::info("render quality {} ({}) on {}", render::qualityName(governor_.tier()),
                  automatic ? "auto" : "forced", renderer_->glRenderer());
        lastFrame_ = SteadyClock::now();
        return true;
    }

    bool headless() const override { return false; }

    bool inBackground() const override { return minimised_ || hidden_ || unfocused_; }

    void pollInput(Pointer& p, bool& quit) override {
        Keyboard& keys = keyboard();
        SDL_Event e;
        while (sdl_.PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    quit = true;
                    break;
                case SDL_KEYDOWN:
                    if (!e.key.repeat) pressKey(keys, e.key.keysym);
                    break;
                case SDL_WINDOWEVENT:
                    windowEvent(e.window.event);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || finger_)
                        break;
                    press(p, {float(e.button.x), float(e.button.y)});
                    mouseHeld_ = true;
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                        !mouseHeld_)
                        break;
                    p.position = {float(e.button.x), float(e.button.y)};
                    release(p);
                    mouseHeld_ = false;
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which == SDL_TOUCH_MOUSEID || finger_) break;
                    p.position = {float(e.motion.x), float(e.motion.y)};
                    break;
                case SDL_FINGERDOWN:
                    if (finger_ || mouseHeld_) break;  // only the first finger is the pointer
                    finger_ = true;
                    fingerId_ = e.tfinger.fingerId;
                    press(p, fingerPoint(e.tfinger.x, e.tfinger.y));
                    break;
                case SDL_FINGERMOTION:
                    if (finger_ && e.tfinger.fingerId == fingerId_)
                        p.position = fingerPoint(e.tfinger.x, e.tfinger.y);
                    break;
                case SDL_FINGERUP:
                    if (!finger_ || e.tfinger.fingerId != fingerId_) break;
                    p.position = fingerPoint(e.tfinger.x, e.tfinger.y);
                    release(p);
                    finger_ = false;
                    break;
                default:
                    break;
            }
        }
        const Uint8* held = sdl_.GetKeyboardState(nullptr);
        keys.left = held[SDL_SCANCODE_LEFT] || held[SDL_SCANCODE_A];
        keys.right = held[SDL_SCANCODE_RIGHT] || held[SDL_SCANCODE_D];
        keys.pullMore = held[SDL_SCANCODE_DOWN] || held[SDL_SCANCODE_S];
        keys.pullLess = held[SDL_SCANCODE_UP] || held[SDL_SCANCODE_W];
    }

    float frameDuration() override {
        // The last frame's own cost, before any wait for the next one: what the tier is judged by.
        if (!first_) {
            const double busy = std::chrono::duration<double>(SteadyClock::now() - lastFrame_).count();
            if (governor_.addFrame(busy)) {
                renderer_->setQuality(governor_.tier());
                log::info("render quality lowered to {}: most recent frames missed their budget",
                          render::qualityName(governor_.tier()));
            }
        }
        // Without vsync (or when the driver ignores it) frames are paced to the target rate here.
        // The frames keep to a fixed schedule, so a wake-up that comes late is made up by the next
        // frame instead of pushing every later one back (waiting from the last frame's end ran the game
        // at 58-59 fps). A frame that is more than a whole period late starts the schedule again rather
        // than rushing the ones after it.
        if (!vsyncEffective()) {
            const auto period = std::chrono::duration_cast<SteadyClock::duration>(
                std::chrono::duration<double>(targetFrame_));
            const auto now = SteadyClock::now();
            due_ += period;
            if (first_ || now > due_ + period) {
                due_ = now;
            } else if (now < due_) {
                if (due_ - now > std::chrono::milliseconds(2))
                    std::this_thread::sleep_for(due_ - now - std::chrono::milliseconds(1));
                while (SteadyClock::now() < due_) std::this_thread::yield();
            }
        }
        const auto now = SteadyClock::now();
        double measured = first_ ? targetFrame_ : std::chrono::duration<double>(now - lastFrame_).count();
        first_ = false;
        lastFrame_ = now;
        if (vsync_ && frames_ < ProbeFrames) {
            probeSum_ += measured;
            if (++frames_ == ProbeFrames && probeSum_ / ProbeFrames < targetFrame_ * 0.5) {
                log::info("vsync has no effect here; pacing frames to {:.0f} per second", 1.0 / targetFrame_);
                vsyncIgnored_ = true;
            }
        }
        return float(std::clamp(measured, 0.0, 0.1));
    }

    void render() override {
        if (minimised_ || hidden_ || (sdl_.GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
            sdl_.Delay(16);
            return;
        }
        int dw = 0, dh = 0;
        sdl_.GL_GetDrawableSize(window_, &dw, &dh);
        renderer_->renderFrame({dw, dh}, screenSize());
        sdl_.GL_SwapWindow(window_);
    }

    glm::vec2 screenSize() const override {
        int w = 0, h = 0;
        sdl_.GetWindowSize(window_, &w, &h);
        if (w <= 0 || h <= 0) return {540.0f, 960.0f};
        return {float(w), float(h)};
    }

    // Xvfb and some drivers report no DPI: 0 then, which the caller treats as unknown.
    float dpi() const override {
        float ddpi = 0.0f;
        const int display = sdl_.GetWindowDisplayIndex(window_);
        if (display < 0 || sdl_.GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 0.0f;
        return ddpi;
    }

    bool screenshot(const std::string& path) override {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        if (!renderer_->readLastFrame(rgb, w, h)) return false;
        return render::writePng(path, w, h, 3, rgb.data());
    }

private:
    static constexpr int ProbeFrames = 30;

    bool vsyncEffective() const { return vsync_ && !vsyncIgnored_; }

    glm::vec2 fingerPoint(float nx, float ny) const {
        const glm::vec2 s = screenSize();
        return {nx * s.x, ny * s.y};
    }

    static void press(Pointer& p, glm::vec2 at) {
        p.position = at;
        p.held = true;
        p.down = true;
    }
    static void release(Pointer& p) {
        p.held = false;
        p.up = true;
    }

    void pressKey(Keyboard& keys, const SDL_Keysym& key) {
        switch (key.sym) {
            case SDLK_ESCAPE:
                keys.back = true;
                break;
            case SDLK_SPACE:
                keys.shoot = true;
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                keys.enter = true;
                break;
            case SDLK_TAB:
                (key.mod & KMOD_SHIFT ? keys.previous : keys.next) = true;
                break;
            case SDLK_F11:
                toggleFullscreen();
                break;
            default:
                break;
        }
    }

    // Focus is only ever taken away by an event: a window that never had it (no window manager, as
    // under Xvfb) is not in the background.
    void windowEvent(Uint8 event) {
        switch (event) {
            case SDL_WINDOWEVENT_MINIMIZED:
                minimised_ = true;
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                minimised_ = false;
                break;
            case SDL_WINDOWEVENT_HIDDEN:
                hidden_ = true;
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
                hidden_ = minimised_ = false;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                unfocused_ = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                unfocused_ = false;
                break;
            default:
                break;
        }
    }

    // With a window manager, SDL's desktop fullscreen. Without one nobody acts on that request: SDL
    // would draw at the display's size into the unchanged window (zoomed and cropped, and still so
    // after leaving). There the window itself is made borderless and as large as the display. Either
    // way leaving restores the windowed place and size explicitly.
    void toggleFullscreen() {
        if (fullscreen_) {
            if (sdl_.GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)
                sdl_.SetWindowFullscreen(window_, 0);
            sdl_.SetWindowBordered(window_, SDL_TRUE);
            sdl_.SetWindowSize(window_, windowed_.w, windowed_.h);
            sdl_.SetWindowPosition(window_, windowed_.x, windowed_.y);
            fullscreen_ = false;
            return;
        }
        sdl_.GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        sdl_.GetWindowSize(window_, &windowed_.w, &windowed_.h);
        int top = 0, left = 0, bottom = 0, right = 0;
        const bool managed = sdl_.GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
                             (top > 0 || left > 0 || bottom > 0 || right > 0);
        SDL_Rect bounds{};
        if (managed || sdl_.GetDisplayBounds(sdl_.GetWindowDisplayIndex(window_), &bounds) != 0) {
            sdl_.SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            sdl_.SetWindowBordered(window_, SDL_FALSE);
            sdl_.SetWindowPosition(window_, bounds.x, bounds.y);
            sdl_.SetWindowSize(window_, bounds.w, bounds.h);
        }
        fullscreen_ = true;
    }

    const SdlApi& sdl_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<render::Renderer> renderer_;
    bool vsync_ = false, vsyncIgnored_ = false;
    double targetFrame_ = 1.0 / 60.0;
    render::QualityGovernor governor_{render::Quality::High, false, 1.0 / 60.0};
    SteadyClock::time_point lastFrame_{};
    SteadyClock::time_point due_{};  // when the current frame may start, on the paced schedule
    bool first_ = true;
    int frames_ = 0;
    double probeSum_ = 0.0;
    bool minimised_ = false, hidden_ = false, unfocused_ = false;
    bool fullscreen_ = false;
    SDL_Rect windowed_{0, 0, 540, 960};  // place and size to return to when leaving fullscreen
    bool mouseHeld_ = false;
    bool finger_ = false;
    SDL_FingerID fingerId_ = 0;
};

}  // namespace

std::unique_ptr<Backend> createWindowBackend(const WindowConfig& config, std::string& error) {
    const SdlApi* sdl = loadSdl(error);
    if (!sdl) return nullptr;
    auto backend = std::make_unique<WindowBackend>(*sdl);
    if (!backend->open(config, error)) return nullptr;
    return backend;
}

}  // namespace engine

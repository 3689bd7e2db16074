// The real renderer without a window: an OpenGL 3.3 core context from EGL on Mesa's surfaceless
// platform (no display server), and a backend that draws the game into the renderer's own target.
#pragma once
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

#include "engine/platform/backend.hpp"
#include "engine/render/renderer.hpp"

namespace offscreen {

// Gives tests a current OpenGL context and an engine backend that draws with it. Call Egl::open()
// first and Backend::init() after it, because the renderer finds its functions through lookup()
// and needs the context to be current. Keep the Egl alive while the backend draws, since its
// destructor drops the context. Backend::render() does nothing until drawing is set to true.
struct Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string renderer;

    // Display and context go into the members as soon as they are obtained, so after a failure at
    // a later step the destructor still releases them.
    bool open(std::string& why) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return fail(why, "no eglGetPlatformDisplayEXT");
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
            return fail(why, "no surfaceless EGL display");
        // EGL starts out with OpenGL ES as the current API, so desktop OpenGL has to be bound
        // before the context is created.
        if (!eglBindAPI(EGL_OPENGL_API)) return fail(why, "EGL has no desktop OpenGL");
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT) return fail(why, "no OpenGL 3.3 core context");
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return fail(why, "the context cannot be made current without a surface");
        return true;
    }
    ~Egl() {
        // A context that is still current is not freed until it is let go, so it is unbound before
        // being destroyed.
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY) eglTerminate(display);
    }

private:
    static bool fail(std::string& why, const char* what) {
        why = what;
        return false;
    }
};

inline void* lookup(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// The window backend's drawing without the window: the renderer into its own target, nothing shown.
class Backend : public engine::Backend {
public:
    explicit Backend(glm::ivec2 size) : size_(size) {}
    bool init(std::string& error) {
        if (!renderer.init(lookup, error)) return false;
        renderer.setPresent(false);
        return true;
    }
    bool headless() const override { return true; }
    void pollInput(engine::Pointer&, bool&) override {}
    // A fixed step keeps game time independent of how long drawing takes.
    float frameDuration() override { return 1.0f / 60.0f; }
    void render() override {
        if (drawing) renderer.renderFrame(size_, glm::vec2(size_));
    }
    glm::vec2 screenSize() const override { return glm::vec2(size_); }

    engine::render::Renderer renderer;
    bool drawing = false;

private:
    glm::ivec2 size_;
};

}  // namespace offscreen

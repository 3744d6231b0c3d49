/*
 * Opens an SDL window with a current OpenGL context, falls back to SDL's offscreen driver on a
 * machine with no display, and turns platform input into the engine's own events. Create does the
 * setup in a fixed order: environment, video driver, GL attributes, window, context, then what
 * needs the context current. The destructor undoes whatever part of that was reached. PollEvents
 * then appends to the caller's list; in the browser, mouse and finger input skips SDL and goes
 * through a queue filled by the page's listeners, which PollPointers drains and scales to drawable
 * pixels.
 */
#include "platform/render/Window.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <SDL2/SDL.h>
#include <glm/common.hpp>

#include "platform/render/GlApi.h"

#include "platform/base/Log.h"

namespace zv {

namespace {

// The window handle is held as a void pointer, and its casts back to SDL's type go through here.
SDL_Window* Sdl(void* w) {
    return static_cast<SDL_Window*>(w);
}

// Reads SDL's last error text, so call it straight after the SDL call that failed, before another
// one can replace the message. The reason is logged even when error is null.
bool Fail(std::string* error, const std::string& what) {
    const std::string reason = what + ": " + SDL_GetError();
    Log::Error("Window: " + reason);
    if (error) *error = reason;
    return false;
}

#ifdef __EMSCRIPTEN__
void PinGlDrivers() {}  // WebGL: no driver libraries

// Pointer events on the canvas, queued for PollEvents: one code path for the mouse, fingers and
// pens, with the browser's own gestures (scrolling, zooming) turned off there. Each event is six
// numbers: kind (0 down, 1 move, 2 up), pointer id, x, y in CSS pixels of the canvas, button,
// and 1 for a mouse (else a finger or pen).
EM_JS(void, zv_pointer_install, (), {
    var canvas = Module.canvas;
    if (!canvas || Module.zvPointerQueue) return;
    var q = Module.zvPointerQueue = [];
    canvas.style.touchAction = "none";
    var push = function(kind, e) {
        // Measured afresh for each event, because scrolling or a layout change moves the canvas
        // while clientX and clientY stay relative to the browser's viewport.
        var r = canvas.getBoundingClientRect();
        q.push(kind, e.pointerId, e.clientX - r.left, e.clientY - r.top, e.button,
               e.pointerType == "mouse" ? 1 : 0);
    };
    canvas.addEventListener(
        "pointerdown", function(e) {
            // With the pointer captured, its moves and its release still reach the canvas after it
            // slides off the edge; otherwise a drag ending outside would leave the button or
            // finger held down.
            if (canvas.setPointerCapture) canvas.setPointerCapture(e.pointerId);
            push(0, e);
            e.preventDefault();
        });
    canvas.addEventListener(
        "pointermove", function(e) { push(1, e); });
    var up = function(e) {
        // A cancelled pointer also lands here and is queued as an up, so a touch the browser takes
        // away still ends for the engine.
        push(2, e);
        e.preventDefault();
    };
    canvas.addEventListener("pointerup", up);
    canvas.addEventListener("pointercancel", up);
    canvas.addEventListener(
        "contextmenu", function(e) { e.preventDefault(); });
});

// Moves up to max events (six numbers each) into out; returns how many.
EM_JS(int, zv_pointer_drain, (float* out, int max), {
    var q = Module.zvPointerQueue;
    if (!q || !q.length) return 0;
    var n = Math.min(max, q.length / 6);
    for (var i = 0; i < n * 6; i++) HEAPF32[(out >> 2) + i] = q[i];
    q.splice(0, n * 6);
    return n;
});
#else
// SDL unloads EGL/GL when video shuts down, and the driver goes with it while some of its
// allocations are still live. Keeping the loaded driver libraries resident makes leak reports
// name them (so the suppressions below match) and a later window cheaper to open.
int PinLoaded(struct dl_phdr_info* info, size_t, void*) {
    // The main program is listed with an empty name, so it is skipped along with unnamed entries.
    const char* name = info->dlpi_name;
    if (!name || !*name) return 0;
    if (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL") ||
        std::strstr(name, "libGLX") || std::strstr(name, "libgallium") ||
        std::strstr(name, "libGL.so") || std::strstr(name, "libLLVM"))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero tells dl_iterate_phdr to go on to the next library; another value would stop the walk
    // at the first match. The dlopen above uses RTLD_NOLOAD, so it loads nothing new and only
    // marks a library that is already in memory as not to be unloaded.
    return 0;
}

// Sees only the libraries loaded at the time of the call, so it has to run once the GL context
// exists and has brought its driver in.
void PinGlDrivers() {
    dl_iterate_phdr(PinLoaded, nullptr);
}
#endif

}  // namespace

// Mesa keeps a few process-lifetime allocations; they are not ours to free. Weak, so an
// executable with its own list keeps it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\nleak:libEGL_mesa\nleak:libGLX_mesa\n"
           "leak:libLLVM\nleak:libglapi\n";
}

// The ranges rely on SDL's key codes and the WindowKey values both running in sequence: SDLK_c is
// 2 past SDLK_a, so it becomes A + 2, which is C. Reordering the letters, digits or function keys
// in the enum would break this without a compile error. Codes that match nothing become Unknown.
WindowKey KeyFromSdl(int32_t k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<WindowKey>(static_cast<int>(WindowKey::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<WindowKey>(static_cast<int>(WindowKey::Num0) + (k - SDLK_0));
    // Keypad digits give the same keys as the top row: SDLK_KP_5 is 4 past SDLK_KP_1, so Num1 + 4
    // is Num5. SDL places the keypad's 0 after its 9, which is why the switch handles it on its
    // own.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return static_cast<WindowKey>(static_cast<int>(WindowKey::Num1) + (k - SDLK_KP_1));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<WindowKey>(static_cast<int>(WindowKey::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_KP_0:
            return WindowKey::Num0;
        case SDLK_ESCAPE:
            return WindowKey::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return WindowKey::Enter;
        case SDLK_SPACE:
            return WindowKey::Space;
        case SDLK_BACKSPACE:
            return WindowKey::Backspace;
        case SDLK_TAB:
            return WindowKey::Tab;
        case SDLK_DELETE:
            return WindowKey::Delete;
        case SDLK_LEFT:
            return WindowKey::Left;
        case SDLK_RIGHT:
            return WindowKey::Right;
        case SDLK_UP:
            return WindowKey::Up;
        case SDLK_DOWN:
            return WindowKey::Down;
        case SDLK_PAGEUP:
            return WindowKey::PageUp;
        case SDLK_PAGEDOWN:
            return WindowKey::PageDown;
        case SDLK_HOME:
            return WindowKey::Home;
        case SDLK_END:
            return WindowKey::End;
        case SDLK_LSHIFT:
            return WindowKey::LeftShift;
        case SDLK_RSHIFT:
            return WindowKey::RightShift;
        case SDLK_LCTRL:
            return WindowKey::LeftCtrl;
        case SDLK_RCTRL:
            return WindowKey::RightCtrl;
        case SDLK_LALT:
            return WindowKey::LeftAlt;
        case SDLK_RALT:
            return WindowKey::RightAlt;
        case SDLK_MINUS:
            return WindowKey::Minus;
        case SDLK_EQUALS:
            return WindowKey::Equals;
        case SDLK_COMMA:
            return WindowKey::Comma;
        case SDLK_PERIOD:
            return WindowKey::Period;
        case SDLK_SLASH:
            return WindowKey::Slash;
        case SDLK_AC_BACK:
            return WindowKey::Back;
        default:
            return WindowKey::Unknown;
    }
}

// The key's numeric value is the index into the table, so the names must stay in the order of the
// enum: index 1 is A, 27 is the digit 0 and 37 is Escape. A new key needs its name at the same
// position.
const char* KeyName(WindowKey key) {
    static const char* const names[] = {
        "Unknown",   "A",          "B",        "C",         "D",       "E",         "F",
        "G",         "H",          "I",        "J",         "K",       "L",         "M",
        "N",         "O",          "P",        "Q",         "R",       "S",         "T",
        "U",         "V",          "W",        "X",         "Y",       "Z",         "0",
        "1",         "2",          "3",        "4",         "5",       "6",         "7",
        "8",         "9",          "Escape",   "Enter",     "Space",   "Backspace", "Tab",
        "Delete",    "Left",       "Right",    "Up",        "Down",    "PageUp",    "PageDown",
        "Home",      "End",        "F1",       "F2",        "F3",      "F4",        "F5",
        "F6",        "F7",         "F8",       "F9",        "F10",     "F11",       "F12",
        "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt", "RightAlt",  "Minus",
        "Equals",    "Comma",      "Period",   "Slash",     "Back"};
    const auto i = static_cast<size_t>(key);
    // A negative key turns into a huge size_t, so this one comparison covers values off both ends
    // of the table.
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "Unknown";
}

void Window::PrepareProcess() {
#ifndef __EMSCRIPTEN__
    // Repeated calls do nothing, so a program may call this early itself and Create can still call
    // it every time. Early is better: setenv is not safe while other threads read the environment,
    // and the driver has to find the value when it starts.
    static std::once_flag once;
    std::call_once(once, [] {
        // Mesa's software rasteriser (llvmpipe, what runs headless and on machines without a
        // GPU) frees a finished fence as soon as it reads its count as complete, while the
        // rasterising thread that completed it may not yet have unlocked the fence's mutex:
        // that thread's unlock then writes into freed memory, and malloc crashes later
        // somewhere else. Without rasterising threads the fence is completed on our own
        // thread. Other drivers do not read this; a value the user set is left alone.
        setenv("LP_NUM_THREADS", "0", 0);
    });
#endif
}

// On failure returns null with the reason logged and, when error is given, stored there. The new
// window's context is current on the calling thread when this returns.
std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
    PrepareProcess();
    const char* envDriver = std::getenv("SDL_VIDEODRIVER");
    // Asking for the offscreen driver through SDL's environment variable counts as headless too,
    // so the flags, vsync and error texts below agree with it.
    bool headless = options.headless || (envDriver && std::strcmp(envDriver, "offscreen") == 0);
    if (headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // Only a machine with neither an X nor a Wayland display gets the second try. If one of
        // them is set, the failure is a real error and is reported rather than hidden behind a
        // window nobody sees.
        const bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
        if (headless || !noDisplay) {
            Fail(error,
                 headless ? "cannot start SDL's offscreen video driver" : "cannot start SDL video");
            return nullptr;
        }
        // No display at all: still run, offscreen, so the app works on a bare machine.
        Log::Warning(std::string("Window: no display (") + SDL_GetError() + "), running headless");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        headless = true;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Fail(error, "cannot start SDL's offscreen video driver");
            return nullptr;
        }
    }
    // Made only now that the video subsystem has started, because the destructor always gives back
    // one reference to it. From here on, an early return cleans up through this pointer.
    std::unique_ptr<Window> w(new Window());
    // SDL returns null when no driver is active, and a std::string must not be built from null.
    w->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // SDL may pick the offscreen driver by itself when no display answers.
    headless = headless || w->driver_ == "offscreen";
    w->headless_ = headless;

#ifdef __EMSCRIPTEN__
    const bool es = true;  // WebGL2
#else
    const bool es = options.openGlEs;
#endif
    // With ES the renderer's shaders switch to GLSL ES 3.00 by themselves.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    // Asks for ES 3.0 or desktop 3.3. SDL reads these attributes when it creates the window and
    // the context, so they must all be set before that.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    // High-DPI lets the drawable have more pixels than the window has units, which is why Size and
    // DrawableSize can differ.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    // A headless window stays hidden and is neither resizable nor fullscreen, so it keeps the size
    // given in the options.
    if (!headless) flags |= SDL_WINDOW_RESIZABLE;
    if (options.hidden || headless) flags |= SDL_WINDOW_HIDDEN;
    if (options.fullscreen && !headless) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!w->window_) {
        Fail(error, "cannot create the window");
        return nullptr;  // the destructor releases the video subsystem
    }
    w->context_ = SDL_GL_CreateContext(Sdl(w->window_));
    if (!w->context_) {
        Fail(error, std::string(es ? "cannot create an OpenGL ES 3.0 context"
                                   : "cannot create an OpenGL 3.3 core context") +
                        (headless ? " (is Mesa's EGL installed?)" : ""));
        return nullptr;
    }
    SDL_GL_MakeCurrent(Sdl(w->window_), w->context_);
    // After the context is made, since creating it is what loads the driver libraries.
    PinGlDrivers();
#ifdef __EMSCRIPTEN__
    zv_pointer_install();
#endif
    // The swap interval belongs to the current context, so this follows MakeCurrent. The result is
    // ignored: a driver that refuses vsync still gives a usable window.
    w->SetVsync(options.vsync && !headless);
    // glGetString can return null, which becomes an empty string here.
    auto str = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "");
    };
    w->glRenderer_ = str(GL_RENDERER);
    w->glVersion_ = str(GL_VERSION);
    Log::Info("Window: " + w->driver_ + ", OpenGL " + w->glVersion_ + " on " + w->glRenderer_);
    return w;
}

// The context goes before its window, and both before the video subsystem. The null checks serve a
// Create that failed halfway. SDL counts the references to the subsystem, so another open window
// keeps it running.
Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(Sdl(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Appends to out without clearing it, so the caller empties the list between frames. An event of
// no interest uses continue, which skips the push_back at the end of the loop; a break out of the
// switch delivers it.
void Window::PollEvents(std::vector<WindowEvent>& out) {
    SDL_Event e;
#ifndef __EMSCRIPTEN__
    const glm::ivec2 size = Size();
#endif
    while (SDL_PollEvent(&e)) {
        WindowEvent ev;
        switch (e.type) {
            case SDL_QUIT:
                ev.type = WindowEventType::Quit;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    ev.type = WindowEventType::Resized;
                    // The size in real pixels, which is what a GL viewport needs, rather than the
                    // window units SDL puts in the event.
                    ev.size = DrawableSize();
                } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    ev.type = WindowEventType::Minimized;
                } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    ev.type = WindowEventType::Restored;
                } else {
                    continue;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                ev.type = e.type == SDL_KEYDOWN ? WindowEventType::KeyDown : WindowEventType::KeyUp;
                // Uses the key's symbol, not its physical position, so the result follows the
                // user's keyboard layout.
                ev.key = KeyFromSdl(e.key.keysym.sym);
                ev.repeat = e.key.repeat != 0;
                break;
#ifdef __EMSCRIPTEN__
            // The page's pointer events bring the mouse and the fingers (below).
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                continue;
#else
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) continue;  // touches come as touches
                ev.type = WindowEventType::MouseMove;
                ev.position = {e.motion.x, e.motion.y};
                ev.delta = {e.motion.xrel, e.motion.yrel};
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID) continue;
                ev.type = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventType::MouseDown
                                                        : WindowEventType::MouseUp;
                ev.position = {e.button.x, e.button.y};
                ev.button = e.button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                            : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                            : e.button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                                                                   : MouseButton::None;
                break;
            case SDL_MOUSEWHEEL:
                ev.type = WindowEventType::MouseWheel;
                ev.wheel = {e.wheel.preciseX, e.wheel.preciseY};
                // "Natural" scrolling reports the fingers' direction; we want the wheel's.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) ev.wheel = -ev.wheel;
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                ev.type = e.type == SDL_FINGERDOWN ? WindowEventType::TouchDown
                          : e.type == SDL_FINGERUP ? WindowEventType::TouchUp
                                                   : WindowEventType::TouchMove;
                ev.finger = e.tfinger.fingerId;
                // SDL gives finger positions and movements as fractions of the window, so they are
                // scaled to the units of the mouse events: 0.5 across a window 800 wide is 400.
                ev.position = {e.tfinger.x * static_cast<float>(size.x),
                               e.tfinger.y * static_cast<float>(size.y)};
                ev.delta = {e.tfinger.dx * static_cast<float>(size.x),
                            e.tfinger.dy * static_cast<float>(size.y)};
                break;
#endif
            default:
                continue;
        }
        out.push_back(ev);
    }
#ifdef __EMSCRIPTEN__
    PollPointers(out);
#endif
}

#ifdef __EMSCRIPTEN__
// Deltas are worked out here from the last known positions, one for the mouse and one for each
// touching pointer, which persist between calls.
void Window::PollPointers(std::vector<WindowEvent>& out) {
    // CSS pixels to the drawable's (a tablet has two or three of these to one of those).
    const glm::vec2 css = glm::max(glm::vec2(Size()), glm::vec2(1.0f));
    // A canvas 400 CSS pixels wide with a drawable of 800 gives a scale of 2, so a pointer at 100
    // is reported at 200. The lower bound of 1 on the CSS size prevents a division by zero when
    // the canvas is collapsed.
    const glm::vec2 scale = glm::vec2(DrawableSize()) / css;
    // Room for 64 events of six numbers. The loop drains until nothing is left, so 150 queued
    // events come in rounds of 64, 64 and 22.
    float buf[6 * 64];
    for (int n; (n = zv_pointer_drain(buf, 64)) > 0;) {
        for (int i = 0; i < n; ++i) {
            const float* p = buf + 6 * i;
            const int kind = static_cast<int>(p[0]);
            const int64_t id = static_cast<int64_t>(p[1]);
            const glm::vec2 pos = glm::vec2(p[2], p[3]) * scale;
            const bool mouse = p[5] != 0.0f;
            WindowEvent ev;
            ev.position = pos;
            if (mouse) {
                glm::vec2& last = lastMouse_;
                ev.delta = pos - last;
                last = pos;
                ev.type = kind == 0   ? WindowEventType::MouseDown
                          : kind == 2 ? WindowEventType::MouseUp
                                      : WindowEventType::MouseMove;
                // The browser numbers the buttons 0 left, 1 middle and 2 right. A move names no
                // button, so only down and up events set one.
                const int b = static_cast<int>(p[4]);
                if (kind != 1)
                    ev.button = b == 0   ? MouseButton::Left
                                : b == 1 ? MouseButton::Middle
                                : b == 2 ? MouseButton::Right
                                         : MouseButton::None;
            } else {
                ev.type = kind == 0   ? WindowEventType::TouchDown
                          : kind == 2 ? WindowEventType::TouchUp
                                      : WindowEventType::TouchMove;
                ev.finger = id;
                // A pointer not yet in the map has no earlier position, so its first event gets a
                // zero delta instead of a jump. Its entry is dropped on release, or ended touches
                // would pile up in the map.
                auto it = lastTouch_.find(id);
                ev.delta = it == lastTouch_.end() ? glm::vec2(0.0f) : pos - it->second;
                if (kind == 2)
                    lastTouch_.erase(id);
                else
                    lastTouch_[id] = pos;
            }
            out.push_back(ev);
        }
    }
}
#endif

void Window::Swap() {
    SDL_GL_SwapWindow(Sdl(window_));
}

// Needed before GL calls when another context, or none, is current on this thread.
void Window::MakeCurrent() {
    SDL_GL_MakeCurrent(Sdl(window_), static_cast<SDL_GLContext>(context_));
}

// In window units, as SDL's mouse positions are; DrawableSize gives the pixels to render to.
glm::ivec2 Window::Size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(Sdl(window_), &w, &h);
    return {w, h};
}

glm::ivec2 Window::DrawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Sdl(window_), &w, &h);
    return {w, h};
}

void Window::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(Sdl(window_), title.c_str());
}

// Uses the desktop's own resolution instead of switching the display mode. Ignored when headless,
// where there is no screen to fill.
void Window::SetFullscreen(bool on) {
    if (headless_) return;
    SDL_SetWindowFullscreen(Sdl(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// False when the driver refuses the interval. It acts on whichever context is current, so with
// several windows call MakeCurrent first.
bool Window::SetVsync(bool on) {
    return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}

// Takes window units, like Size, so the drawable may end up with more pixels than asked for here.
void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(Sdl(window_), width, height);
}

}  // namespace zv

#pragma once
// The SDL2 window with its OpenGL 3.3 core context. With `headless` (or SDL_VIDEODRIVER set to
// "offscreen") the same code runs without a display through EGL and Mesa's software renderer.
// Events are handed out as plain structs for the input layer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace zv {

// clang-format off
enum class WindowKey {
    Unknown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Escape, Enter, Space, Backspace, Tab, Delete,
    Left, Right, Up, Down, PageUp, PageDown, Home, End,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    Minus, Equals, Comma, Period, Slash,
    Back,  // the device back key (Android's back button arrives as AC Back)
};
// clang-format on

// Our key for an SDL keycode (SDL_Keycode passed as an int so callers need no SDL header).
WindowKey KeyFromSdl(int32_t sdlKeycode);
const char* KeyName(WindowKey key);

enum class WindowEventType {
    Quit,
    Resized,  // size: the new drawable size in pixels
    Minimized,
    Restored,
    KeyDown,
    KeyUp,
    MouseMove,  // position, delta
    MouseDown,  // position, button
    MouseUp,
    MouseWheel,  // wheel (x right, y away from the user)
    TouchDown,   // position in pixels, finger
    TouchMove,
    TouchUp,
};

enum class MouseButton { None, Left, Middle, Right };

struct WindowEvent {
    WindowEventType type = WindowEventType::Quit;
    WindowKey key = WindowKey::Unknown;
    bool repeat = false;
    MouseButton button = MouseButton::None;
    glm::vec2 position{0.0f};  // pixels, top-left origin
    glm::vec2 delta{0.0f};
    glm::vec2 wheel{0.0f};
    int64_t finger = 0;
    glm::ivec2 size{0, 0};
};

struct WindowOptions {
    std::string title = "Zivrel";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool headless = false;  // offscreen video driver, no display needed
    bool hidden = false;    // a real window that is not shown
    bool openGlEs = false;  // OpenGL ES 3.0, as WebGL2 gives (always so in the browser)
};

class Window {
  public:
    // Null with the reason in error (and the log) when SDL or the GL context cannot start.
    // Without any display (no DISPLAY or WAYLAND_DISPLAY) it falls back to headless.
    static std::unique_ptr<Window> Create(const WindowOptions& options,
                                          std::string* error = nullptr);
    // Sets up the process for the GL driver before any window exists; Create calls it too.
    // It changes the environment, so call it first thing in main, before any thread starts.
    static void PrepareProcess();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Appends the events since the last call.
    void PollEvents(std::vector<WindowEvent>& out);
    void Swap();
    void MakeCurrent();

    glm::ivec2 Size() const;          // window size in screen units
    glm::ivec2 DrawableSize() const;  // framebuffer pixels
    void SetTitle(const std::string& title);
    void SetFullscreen(bool on);
    bool SetVsync(bool on);
    // The offscreen driver resizes the surface only through here.
    void SetSize(int width, int height);

    bool IsHeadless() const { return headless_; }
    const std::string& VideoDriver() const { return driver_; }
    const std::string& GlRenderer() const { return glRenderer_; }
    const std::string& GlVersion() const { return glVersion_; }

  private:
    Window() = default;
#ifdef __EMSCRIPTEN__
    void PollPointers(std::vector<WindowEvent>& out);
    glm::vec2 lastMouse_{0.0f};
    std::map<int64_t, glm::vec2> lastTouch_;
#endif
    void* window_ = nullptr;   // SDL_Window*
    void* context_ = nullptr;  // SDL_GLContext
    bool headless_ = false;
    std::string driver_, glRenderer_, glVersion_;
};

}  // namespace zv

#pragma once
// Every service of a running app, created in order and torn down in reverse, with the
// automation driver connected to them. The app and the scenario tests both start here.
#include <memory>
#include <string>

#include "platform/core/Engine.h"

namespace zv {

class UiSystem;
class InputSystem;
class PhysicsSystem;
class SoundEngine;
class ArRuntime;
class ArBackend;
class Window;
class Renderer;
class DisplaySystem;

struct AppServicesOptions {
    bool headless = true;             // silent audio
    std::string camera = "scripted";  // tracker backend: scripted, virtual, webcam, file...
    bool display = false;             // a window (offscreen when headless) and the renderer
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string record;  // a video file that receives the camera's frames (live cameras only)
};

class AppServices {
  public:
    AppServices(Engine& engine, const AppServicesOptions& options);
    ~AppServices();

    UiSystem& Ui() { return *ui_; }
    SoundEngine& Sound() { return *sound_; }
    ArRuntime& Ar() { return *ar_; }
    DisplaySystem* Display() { return display_.get(); }

    static std::unique_ptr<ArBackend> MakeArBackend(std::string spec, bool headless);

    // Presses and releases at a screen point through the input layer (UI first, then 3-D).
    void Tap(glm::vec2 screenPoint);
    // Where a node is on screen: its UI rectangle's centre, or its projection by the main camera.
    bool ScreenPointOf(Node& node, glm::vec2& out);

  private:
    void ConnectAutomation();

    Engine& engine_;
    std::unique_ptr<InputSystem> input_;
    std::unique_ptr<PhysicsSystem> physics_;
    std::unique_ptr<UiSystem> ui_;
    std::unique_ptr<SoundEngine> sound_;
    std::unique_ptr<ArRuntime> ar_;
    std::unique_ptr<System> keys_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<DisplaySystem> display_;
};

}  // namespace zv

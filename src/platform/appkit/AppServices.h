#pragma once
// Every service of a running app, created in order and torn down in reverse, with the
// automation driver connected to them. The app and the scenario tests both start here.
#include <memory>
#include <optional>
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
    // Presses at a, moves to b over `frames` frames, releases at b.
    void Drag(glm::vec2 a, glm::vec2 b, int frames);
    // The first part of a drag: presses at a and moves to b, the finger left down there.
    void Hold(glm::vec2 a, glm::vec2 b, int frames);
    // Lifts the finger Hold left down; false when none is.
    bool Release();
    // Where a node is on screen: the centre of the part of its UI rectangle inside the screen,
    // or its projection by the main camera.
    bool ScreenPointOf(Node& node, glm::vec2& out);
    // Whether a finger at p would press `node`: p is on screen and no other control lies on top
    // there (for UI nodes). False with the reason in error.
    bool Reachable(Node& node, glm::vec2 p, std::string& error);

  private:
    std::optional<glm::vec2> held_;  // where a held finger is
    void ConnectAutomation();
    void Look();
    bool TapNode(Node& node, std::string& error);
    bool Select(Node& node, int index, std::string& error);
    bool ScrollListTo(int index, std::string& error);
    bool Slide(Node& node, float value, std::string& error);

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

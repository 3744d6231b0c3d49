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

struct AppServicesOptions {
    bool headless = true;             // silent audio
    std::string camera = "scripted";  // tracker backend: scripted, virtual, webcam, file...
};

class AppServices {
  public:
    AppServices(Engine& engine, const AppServicesOptions& options);
    ~AppServices();

    UiSystem& Ui() { return *ui_; }
    SoundEngine& Sound() { return *sound_; }
    ArRuntime& Ar() { return *ar_; }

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
};

}  // namespace zv

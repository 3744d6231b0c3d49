#pragma once
// The tracker inside the engine: delivers marker status changes on the main thread, in order,
// poses marker nodes relative to the bound AR camera, controls the camera device, and tells
// listeners when the tracker has started.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/tracker/CameraSource.h"
#include "platform/tracker_scene/ArBackend.h"

namespace zv {

class ImageTarget;
class Camera;

class ArRuntime : public System {
  public:
    // The runtime's own scene-loaded handler: attaches the tracker to the loaded scene's
    // main camera. Removable by this name.
    static constexpr const char* kAttachHandlerName = "ArRuntime.AttachToMainCamera";

    ArRuntime(Engine& engine, std::unique_ptr<ArBackend> backend);
    ~ArRuntime() override;
    static ArRuntime* Instance();

    ArBackend& Backend() { return *backend_; }

    // Binding to a scene's camera.
    void Bind(Camera* camera, const std::string& by);
    void Unbind(Camera* camera);
    Camera* BoundCamera() const;
    const std::string& BoundBy() const { return boundBy_; }

    // Camera device.
    bool StartCamera();
    void StopCamera();
    void DeinitCamera();
    bool SetFocusMode(FocusMode mode);
    bool Started() const { return started_; }
    int AddStartedListener(std::function<void()> listener);
    void RemoveStartedListener(int id);

    // Markers register while enabled.
    void Register(ImageTarget* target);
    void Unregister(ImageTarget* target);
    std::vector<ImageTarget*> Targets() const;

    void BeginFrame() override;

  private:
    Engine& engine_;
    std::unique_ptr<ArBackend> backend_;
    Ref<Camera> camera_;
    std::string boundBy_;
    bool started_ = false;
    std::map<int, std::function<void()>> startedListeners_;
    int nextListener_ = 1;
    std::vector<ImageTarget*> targets_;
    std::vector<ArMarkerReport> changes_;
    std::vector<ArMarkerPose> poses_;
    // The latest status the tracker gave each card, for markers that start listening later.
    std::map<std::string, ArMarkerReport> known_;
};

}  // namespace zv

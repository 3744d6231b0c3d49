#pragma once
// Scene files (JSON under assets/scenes/) and template files (assets/templates/) become nodes
// and components. Scenes load by name or build position, at once (at the end of the current
// frame when called from inside one) or in the background with progress polled each frame.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace zv {

// A load failure: names the file, the node path and the field.
class SceneError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SceneLoadOp {
  public:
    float Progress() const { return progress_; }
    bool IsDone() const { return done_; }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& SceneName() const { return name_; }

  private:
    friend class SceneManager;
    struct Build;
    std::string name_;
    int buildIndex_ = -1;
    float progress_ = 0.0f;
    bool done_ = false;
    bool cancelled_ = false;
    std::string error_;
    std::shared_ptr<Build> build_;
};

class SceneManager : public SceneDriver {
  public:
    explicit SceneManager(Engine& engine);
    ~SceneManager() override;

    Scene* Active() const override { return active_.get(); }

    // The build list: scene names in build order (assets/scenes/build.json by default).
    const std::vector<std::string>& BuildList();
    void SetBuildList(std::vector<std::string> names);
    int BuildIndexOf(std::string_view name);

    // Loads at once: now when outside a frame, else at the end of this frame. False (and a
    // logged error) when the scene cannot be loaded; the current scene then stays.
    bool Load(const std::string& name);
    bool Load(int buildIndex);
    // Loads in the background; the switch happens at the end of the frame it completes in.
    std::shared_ptr<SceneLoadOp> LoadAsync(const std::string& name);
    std::shared_ptr<SceneLoadOp> LoadAsync(int buildIndex);
    bool Loading() const { return async_ != nullptr || !pendingName_.empty(); }
    // Nodes built per frame by background loads.
    void SetNodesPerFrame(int n) { nodesPerFrame_ = n < 1 ? 1 : n; }

    // Builds a scene from JSON text directly (tests, tools); becomes active at once.
    bool LoadFromText(const std::string& name, const std::string& json,
                      std::string* error = nullptr);

    // Scene-loaded notification with named, removable handlers.
    void AddLoadedHandler(std::string name, std::function<void(Scene&)> handler);
    bool RemoveLoadedHandler(std::string_view name);
    bool HasLoadedHandler(std::string_view name) const;

    // Templates by name: assets/templates/NAME.json, loaded once and kept.
    Node* Template(const std::string& name);
    void AddTemplateFromText(const std::string& name, const std::string& json);

    // Engine internals.
    void EndOfFrame() override;

  private:
    std::unique_ptr<Scene> BuildNow(const std::string& name, int index, const std::string& text,
                                    const std::string& file);
    void Activate(std::unique_ptr<Scene> scene);
    bool StepAsync();
    std::string FileOf(const std::string& name) const;

    Engine& engine_;
    std::unique_ptr<Scene> active_;
    std::vector<std::unique_ptr<Scene>> retired_;
    std::vector<std::string> buildList_;
    bool buildListLoaded_ = false;
    std::string pendingName_;
    int pendingIndex_ = -1;
    std::shared_ptr<SceneLoadOp> async_;
    int nodesPerFrame_ = 64;
    std::vector<std::pair<std::string, std::function<void(Scene&)>>> handlers_;
    std::map<std::string, Node*, std::less<>> templates_;
    std::map<std::string, std::string, std::less<>> templateTexts_;
    std::vector<std::string> templateStack_;
};

}  // namespace zv

#pragma once
// The engine: frame loop and time, the loaded scenes, timed sequences, delayed calls, the
// destroy queue, and the systems that other services plug in (input, physics, rendering...).
// The order of work inside one frame is documented in docs/architecture.md.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/core/Sequence.h"
#include "platform/core/Value.h"

namespace zv {

class SceneManager;
class TweenSystem;

// What the frame loop asks of the scene manager and of the tweens. Both live in libraries of
// their own above this one (scene/, tween/), which make them on first use.
class SceneDriver {
  public:
    virtual ~SceneDriver() = default;
    virtual Scene* Active() const = 0;
    virtual void EndOfFrame() = 0;
};
class TweenDriver {
  public:
    virtual ~TweenDriver() = default;
    virtual void Update(double now) = 0;
};

enum class ClockMode { Real, Simulated };

// A service that takes part in every frame. Phases run in the order of this enum.
class System {
  public:
    virtual ~System() = default;
    virtual void BeginFrame() {}  // input, window events, tracker results, downloads
    virtual void PreUpdate() {}   // physics contacts
    virtual void PostUpdate() {}  // after LateUpdate: layout, audio, marker poses
    virtual void Render() {}
    virtual void EndOfFrame() {}  // capture, after end-of-frame sequences
    // A scene is about to be unloaded / has just become active.
    virtual void SceneUnloading(Scene&) {}
    virtual void SceneActivated(Scene&) {}
};

struct EngineOptions {
    ClockMode clock = ClockMode::Simulated;
    int defaultFrameRate = 60;  // used when the target frame rate is unset (-1)
    // The real clock waits for the next frame's time inside RunFrame. Off where the caller
    // paces the frames itself (the browser calls us once per display frame; a page never sleeps).
    bool paceFrames = true;
};

class Engine {
  public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Get();
    static bool Exists();

    // --- time
    double Time() const { return time_; }
    double DeltaTime() const { return deltaTime_; }
    std::int64_t FrameCount() const { return frame_; }
    double RealTimeSinceStart() const;
    ClockMode Clock() const { return options_.clock; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    int TargetFrameRate() const { return targetFrameRate_; }
    void SetVSync(bool on) { vsync_ = on; }
    bool VSync() const { return vsync_; }
    void SetScreenSleep(bool allowed) { screenSleep_ = allowed; }
    bool ScreenSleep() const { return screenSleep_; }

    // --- frames
    void RunFrame();
    void RunFrames(int n);
    void RunFor(double seconds);  // engine time
    // False once timeoutSeconds of engine time and as many wall seconds have passed (workers
    // answer in wall time, however fast a simulated clock runs), or after wallTimeoutSeconds.
    bool RunUntil(const std::function<bool()>& condition, double timeoutSeconds,
                  double wallTimeoutSeconds = 120.0);
    bool InFrame() const { return inFrame_; }
    bool InEndOfFrame() const { return inEndOfFrame_; }
    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_ || SignalledToQuit(); }
    // For a signal handler (async-signal-safe): every engine stops at its next frame, in
    // whatever loop it runs (the frame loop, a script's waits).
    static void QuitFromSignal();
    static bool SignalledToQuit();

    // --- scenes and nodes
    SceneManager& Scenes();  // in the scene library
    Scene* ActiveScene() const;
    Scene& PersistentScene() { return *persistent_; }
    Scene& TemplateScene() { return *templates_; }
    // Every scene whose components run: the active one and the one surviving loads.
    std::vector<Scene*> LiveScenes() const;
    Node* CreateNode(std::string name, Node* parent = nullptr);
    // Copy of a node or template: name + "(Clone)", the source's local values kept.
    Node* Clone(const Node* source, Node* parent = nullptr, bool keepWorld = false,
                Scene* scene = nullptr);
    void Destroy(Node* node);  // at the end of this frame
    void Destroy(Component* c);
    void DestroyNow(Node* node);  // at once
    void DestroyNow(Component* c);
    void KeepAcrossLoads(Node* node);
    Node* FindActive(std::string_view name) const;  // first active node with this name
    Node* FindPath(std::string_view path) const;    // "Root/Child" in live scenes
    template <class T>
    std::vector<T*> FindComponents(bool includeInactive = false) const;
    template <class T>
    T* FindComponent(bool includeInactive = false) const;

    // --- lifecycle plumbing used by nodes and components
    void NotifyActivated(Node& node);    // node became active in a live scene
    void NotifyDeactivated(Node& node);  // node became inactive
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void SetSceneLive(Scene& scene, bool live);
    void UnloadScene(Scene& scene);

    // --- sequences and delayed calls
    SequenceHandle StartSequence(Component& owner, std::string name, Sequence seq);
    void StopSequences(Component& owner, std::string_view name);  // empty name: all
    bool IsSequenceRunning(const Component& owner, std::string_view name) const;
    void CallLater(Component& owner, std::string operation, double seconds, Value arg);
    void CancelCalls(Component& owner, std::string_view operation);  // empty: all
    bool IsCallPending(const Component& owner, std::string_view operation) const;

    // --- services
    TweenSystem& Tweens();  // in the tween library
    void AddSystem(System* system);
    void RemoveSystem(System* system);
    const std::vector<System*>& Systems() const { return systems_; }
    // Calls OnApplicationPause on every live component.
    void SetApplicationPaused(bool paused);
    bool ApplicationPaused() const { return paused_; }

    // Counters for tests, benchmarks and the automation driver's stats.
    std::size_t LiveNodeCount() const;
    std::size_t LiveComponentCount() const;
    // Nodes and components of the template library: loaded once per name and kept.
    std::size_t TemplateObjectCount() const;
    std::size_t SequenceCount() const { return tasks_.size(); }
    std::size_t DelayedCallCount() const { return calls_.size(); }

  private:
    void AdvanceClock();
    void RunStarts();
    void CollectComponents(std::vector<Component*>& out) const;
    void RunSequences(WaitKind phase);
    void RunDelayedCalls();
    void FlushDestroyed();
    void DestroyRecursive(Node& node);
    void FinishTask(const std::shared_ptr<SequenceTask>& task);
    void Resume(const std::shared_ptr<SequenceTask>& task);

    EngineOptions options_;
    double time_ = 0.0;
    double deltaTime_ = 0.0;
    std::int64_t frame_ = 0;
    int targetFrameRate_ = -1;
    bool vsync_ = true;
    bool screenSleep_ = true;
    bool inFrame_ = false;
    bool inEndOfFrame_ = false;
    bool quit_ = false;
    bool paused_ = false;
    std::chrono::steady_clock::time_point wallStart_;
    std::chrono::steady_clock::time_point lastFrameWall_;
    bool ioWasInFlight_ = false;
    std::chrono::steady_clock::time_point ioWallStart_;
    double ioSimStart_ = 0.0;

    std::unique_ptr<SceneDriver> scenes_;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> templates_;
    std::unique_ptr<TweenDriver> tweens_;
    std::vector<System*> systems_;

    std::vector<std::unique_ptr<Node>> graveyardNodes_;
    std::vector<std::unique_ptr<Component>> graveyardComponents_;
    std::vector<Ref<Node>> pendingDestroyNodes_;
    std::vector<Ref<Component>> pendingDestroyComponents_;
    std::vector<Ref<Component>> startQueue_;
    std::vector<Component*> updateList_;

    std::vector<std::shared_ptr<SequenceTask>> tasks_;
    struct DelayedCall {
        Ref<Component> owner;
        const Component* ownerRaw;
        std::string operation;
        double due;
        std::int64_t frameQueued;
        Value arg;
        std::uint64_t order;
        bool cancelled = false;
    };
    std::vector<DelayedCall> calls_;
    std::vector<DelayedCall> firing_;
    std::uint64_t callOrder_ = 0;

    friend class SceneManager;
};

template <class T>
std::vector<T*> Engine::FindComponents(bool includeInactive) const {
    std::vector<T*> out;
    for (Scene* s : LiveScenes())
        for (auto& root : s->Roots())
            for (auto* c : root->GetComponentsInChildren<T>(includeInactive)) out.push_back(c);
    return out;
}

template <class T>
T* Engine::FindComponent(bool includeInactive) const {
    for (Scene* s : LiveScenes())
        for (auto& root : s->Roots())
            if (auto* c = root->GetComponentInChildren<T>(includeInactive)) return c;
    return nullptr;
}

// Short forms for app code.
struct Time {
    static double Now() { return Engine::Get().Time(); }
    static double Delta() { return Engine::Get().DeltaTime(); }
    static std::int64_t Frame() { return Engine::Get().FrameCount(); }
    static void SetTargetFrameRate(int fps) { Engine::Get().SetTargetFrameRate(fps); }
    static void SetVSync(bool on) { Engine::Get().SetVSync(on); }
    static void SetScreenSleep(bool allowed) { Engine::Get().SetScreenSleep(allowed); }
};

inline Node* Clone(const Node* source, Node* parent = nullptr) {
    return Engine::Get().Clone(source, parent);
}
inline void Destroy(Node* n) {
    Engine::Get().Destroy(n);
}
inline void DestroyNow(Node* n) {
    Engine::Get().DestroyNow(n);
}
inline void KeepAcrossLoads(Node* n) {
    Engine::Get().KeepAcrossLoads(n);
}

}  // namespace zv

/*
 * Runs the program frame by frame: it advances the clock, drives components, sequences, delayed
 * calls and systems in a fixed order, and owns the scenes. Objects pass through enable, start,
 * disable and destroy here, with flags on each component that keep the hooks paired. Destruction
 * has two stages: objects are first marked dead and parked in graveyard lists, then freed at the
 * end of the frame, so raw pointers held during a frame stay valid. One engine exists at a time,
 * reached through Engine::Get.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "platform/base/IoActivity.h"
#include "platform/base/Log.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"

namespace zv {
namespace detail {
void LinkCamera();
}
namespace {
Engine* gEngine = nullptr;
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

Engine::Engine(EngineOptions options) : options_(options) {
    if (gEngine) throw std::logic_error("only one engine may exist at a time");
    detail::LinkCamera();
    gEngine = this;
    wallStart_ = lastFrameWall_ = std::chrono::steady_clock::now();
    persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    // The surviving scene is live from the start, so nodes put there are activated at once. The
    // templates scene is not made live here, which keeps its components from getting any hooks.
    persistent_->SetLive(true);
    templates_ = std::make_unique<Scene>("Templates", -1);
}

Engine::~Engine() {
    // Tear down like a scene unload so components see OnDisable/OnDestroy.
    if (Scene* s = ActiveScene()) UnloadScene(*s);
    // The active scene goes first, so its components can still reach the surviving objects in
    // their OnDisable and OnDestroy.
    UnloadScene(*persistent_);
    for (auto& t : tasks_)
        if (!t->finished && t->root) {
            // Sequences still suspended after the unload hold coroutine frames that have to be
            // destroyed by hand.
            t->root.destroy();
            t->finished = true;
        }
    tasks_.clear();
    FlushDestroyed();
    scenes_.reset();
    templates_.reset();
    persistent_.reset();
    Prefs::Flush();
    // Cleared last, because hooks and destructors that run during the teardown may still call
    // Engine::Get.
    gEngine = nullptr;
}

Engine& Engine::Get() {
    if (!gEngine) throw std::logic_error("no engine");
    return *gEngine;
}

bool Engine::Exists() {
    return gEngine != nullptr;
}

double Engine::RealTimeSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
}

Scene* Engine::ActiveScene() const {
    return scenes_ ? scenes_->Active() : nullptr;
}

std::vector<Scene*> Engine::LiveScenes() const {
    // The surviving objects first, then the scene's own: where both touch the same thing
    // in a frame, the scene the user is in has the last word.
    std::vector<Scene*> out;
    out.push_back(persistent_.get());
    if (Scene* s = ActiveScene()) out.push_back(s);
    return out;
}

// ---------------------------------------------------------------- frames

void Engine::AdvanceClock() {
    const auto now = std::chrono::steady_clock::now();
    const int fps = targetFrameRate_ > 0 ? targetFrameRate_ : options_.defaultFrameRate;
    const double step = 1.0 / std::max(1, fps);
    if (options_.clock == ClockMode::Simulated) {
        // With real I/O in flight, engine time may not run ahead of the wall clock.
        const bool io = IoActivity::InFlight() > 0;
        // The moment I/O begins, both clocks are noted; from then on, engine time is measured
        // against wall time from this pair.
        if (io && !ioWasInFlight_) {
            ioWallStart_ = now;
            ioSimStart_ = time_;
        }
        ioWasInFlight_ = io;
        if (io) {
            const double allowed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - ioWallStart_)
                    .count();
            // Example: 0.5 s of engine time since the I/O began, a step of 0.1 s and 0.2 s of wall
            // time give 0.6 - 0.2 = 0.4 s to sleep.
            const double ahead = (time_ + step - ioSimStart_) - allowed;
            if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
        }
        deltaTime_ = step;
    } else {
        double elapsed = std::chrono::duration<double>(now - lastFrameWall_).count();
        // With vsync or without a rate of its own the loop is paced by the display's swap;
        // a frame where nothing changed is not shown and waits for no swap, so it waits here
        // as long as a 60 Hz display would have.
        const double least = !vsync_ && targetFrameRate_ > 0 ? step : 1.0 / 60.0;
        if (options_.paceFrames && frame_ > 0 && elapsed < least) {
            std::this_thread::sleep_for(std::chrono::duration<double>(least - elapsed));
            elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - lastFrameWall_)
                    .count();
        }
        // A long stall (debugger, window drag) must not turn into one giant step.
        deltaTime_ = frame_ == 0 ? step : std::min(elapsed, 0.25);
    }
    lastFrameWall_ = std::chrono::steady_clock::now();
    time_ += deltaTime_;
    ++frame_;
}

namespace {
volatile std::sig_atomic_t gQuitSignalled = 0;
}  // namespace

void Engine::QuitFromSignal() {
    // A signal handler may do very little, so it only sets a flag of the type meant for this;
    // RunFrame turns it into quit_ on the main loop.
    gQuitSignalled = 1;
}

bool Engine::SignalledToQuit() {
    return gQuitSignalled != 0;
}

void Engine::RunFrame() {
    // The frame that sees the signal still runs to its end; the loops in RunFrames, RunFor and
    // RunUntil then stop before another.
    if (gQuitSignalled) quit_ = true;
    inFrame_ = true;
    AdvanceClock();
    // Looped over a copy, so a system may be added or removed from inside the call; the change
    // shows in the next of these loops.
    for (auto* s : std::vector<System*>(systems_)) s->BeginFrame();
    // Starts come before PreUpdate and Update, so a component has had its Start before its first
    // Update.
    RunStarts();
    for (auto* s : std::vector<System*>(systems_)) s->PreUpdate();

    // The list holds raw pointers, which last the frame because destroyed objects are freed only
    // in FlushDestroyed. Each one is tested again before its call, as an earlier Update may have
    // disabled or destroyed it.
    CollectComponents(updateList_);
    for (Component* c : updateList_)
        if (c->IsActiveAndEnabled() && c->started_) c->Update();

    // Sequences resume after every Update and before LateUpdate, so LateUpdate sees what they
    // moved. Delayed calls and tweens follow in the same gap.
    RunSequences(WaitKind::Seconds);
    RunDelayedCalls();
    if (tweens_) tweens_->Update(time_);

    // Collected anew, since updates, sequences and calls may have changed which components are
    // enabled.
    CollectComponents(updateList_);
    for (Component* c : updateList_)
        if (c->IsActiveAndEnabled() && c->started_) c->LateUpdate();

    for (auto* s : std::vector<System*>(systems_)) s->PostUpdate();
    for (auto* s : std::vector<System*>(systems_)) s->Render();

    inEndOfFrame_ = true;
    // Sequences waiting for the end of the frame resume once Render has run, before the systems
    // get their own EndOfFrame.
    RunSequences(WaitKind::EndOfFrame);
    for (auto* s : std::vector<System*>(systems_)) s->EndOfFrame();
    inEndOfFrame_ = false;

    // Deferred destroys first, then scene changes, then memory.
    for (auto& r : pendingDestroyComponents_)
        if (auto* c = r.Get()) DestroyNow(c);
    pendingDestroyComponents_.clear();
    for (auto& r : pendingDestroyNodes_)
        if (auto* n = r.Get()) DestroyNow(n);
    pendingDestroyNodes_.clear();
    if (scenes_) scenes_->EndOfFrame();
    FlushDestroyed();
    // Finished tasks leave the list only here, so code that walks tasks_ by index during the frame
    // never has entries shift under it.
    std::erase_if(tasks_, [](const auto& t) { return t->finished; });
    Prefs::FlushWhenDue();
    inFrame_ = false;
}

void Engine::RunFrames(int n) {
    for (int i = 0; i < n && !quit_; ++i) RunFrame();
}

void Engine::RunFor(double seconds) {
    // Summed steps can land a hair below the target. Sixty steps of 1/60 s may give slightly less
    // than 1, and without the epsilon RunFor(1) would run a 61st frame.
    const double end = time_ + seconds - kTimeEpsilon;
    while (time_ < end && !quit_) RunFrame();
}

bool Engine::RunUntil(const std::function<bool()>& condition, double timeoutSeconds,
                      double wallTimeoutSeconds) {
    const double end = time_ + timeoutSeconds;
    // A limit beyond what the clock can count (about 292 years) is no wall limit at all; one
    // below zero (or not a number) has passed already.
    constexpr double kWallForever = 1e9;
    // Written as a negated test so that NaN, which fails every comparison, ends up as zero as
    // well.
    if (!(wallTimeoutSeconds > 0)) wallTimeoutSeconds = 0;
    const auto wallEnd = !(wallTimeoutSeconds < kWallForever)
                             ? std::chrono::steady_clock::time_point::max()
                             : std::chrono::steady_clock::now() +
                                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(wallTimeoutSeconds));
    // A simulated clock runs far ahead of the wall clock, while a worker (a connection test, a
    // download) answers in wall time: the wait ends only once as much wall time has passed too.
    const auto start = std::chrono::steady_clock::now();
    // The floor is capped at an hour, so a huge engine timeout neither overflows the clock nor
    // forces an endless wait.
    const auto wallFloor =
        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(std::clamp(timeoutSeconds, 0.0, 3600.0)));
    // The condition is tested before any limit, so one that already holds returns true even with a
    // timeout of zero.
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (quit_ || now > wallEnd) return false;
        // Example: with a 5 s limit a simulated clock may get there in a fraction of a second.
        // Frames then go on, 2 ms or more apart, until 5 s of wall time have passed or the
        // condition holds.
        if (time_ >= end) {
            if (now >= wallFloor) return false;
            // Past the engine's limit the frames only keep a late answer coming.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        RunFrame();
    }
    return true;
}

void Engine::RunStarts() {
    // Starts queued while running Starts wait for the next frame.
    std::vector<Ref<Component>> queue;
    // Swapping empties startQueue_ before any Start runs, so components enabled from inside a
    // Start go into a fresh queue.
    queue.swap(startQueue_);
    for (auto& r : queue) {
        Component* c = r.Get();
        if (!c) continue;
        // Cleared before the test below: a component that was disabled while queued misses its
        // Start now, and its next OnEnable must be able to queue it again.
        c->startQueued_ = false;
        if (c->started_ || !c->IsActiveAndEnabled()) continue;
        c->started_ = true;
        c->Start();
    }
}

void Engine::CollectComponents(std::vector<Component*>& out) const {
    out.clear();
    for (Scene* s : LiveScenes())
        for (std::size_t i = 0; i < s->Roots().size(); ++i)
            s->Roots()[i]->Walk(
                [&](Node& n) {
                    for (auto& c : n.Components())
                        if (c->enableNotified_ && c->IsAlive()) out.push_back(c.get());
                },
                false);
}

// ---------------------------------------------------------------- lifecycle

void Engine::EnableComponent(Component& c) {
    // Callers make sure the node is active and its scene live. OnCreate runs once, on the first
    // such call, even for a component whose own flag is off; OnEnable waits until that flag is on.
    if (c.destroyed_ || !c.IsAlive()) return;
    if (!c.created_) {
        c.created_ = true;
        c.OnCreate();
        // OnCreate may destroy or deactivate its own object, and then OnEnable must not follow.
        if (!c.IsAlive() || !c.GetNode()->IsAlive() || !c.GetNode()->ActiveInHierarchy()) return;
    }
    if (c.Enabled() && !c.enableNotified_) {
        // Set before the hook, so a component that disables itself inside OnEnable still gets its
        // matching OnDisable.
        c.enableNotified_ = true;
        c.OnEnable();
        if (!c.started_ && !c.startQueued_ && c.IsAlive()) {
            c.startQueued_ = true;
            startQueue_.push_back(&c);
        }
    }
}

void Engine::DisableComponent(Component& c) {
    // OnDisable runs only after an OnEnable, and the flag is cleared first so that a nested call
    // can't run it twice. Sequences are left alone: they go on while just the component is
    // disabled and end when its node becomes inactive.
    if (!c.enableNotified_) return;
    c.enableNotified_ = false;
    c.OnDisable();
}

void Engine::NotifyActivated(Node& node) {
    if (!node.IsAlive() || !node.ActiveInHierarchy()) return;
    // Parents are notified before children. Both loops go by index and ask for the size each time,
    // because a hook may add components or children, and each step checks that the hook has not
    // switched this node off.
    for (std::size_t i = 0; i < node.Components().size(); ++i) {
        Component* c = node.Components()[i].get();
        EnableComponent(*c);
        if (!node.IsAlive() || !node.ActiveInHierarchy()) return;
    }
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        Node* ch = node.Child(i);
        if (ch->ActiveSelf()) NotifyActivated(*ch);
        if (!node.IsAlive() || !node.ActiveInHierarchy()) return;
    }
}

void Engine::NotifyDeactivated(Node& node) {
    for (std::size_t i = 0; i < node.Components().size(); ++i) {
        Component* c = node.Components()[i].get();
        if (!c->IsAlive()) continue;
        if (c->enableNotified_) {
            c->enableNotified_ = false;
            c->OnDisable();
        }
        // Sequences end with their object's activity; delayed calls do not.
        StopSequences(*c, {});
    }
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        Node* ch = node.Child(i);
        // A child that is off by itself was not active before either, so its subtree has no hooks
        // to undo.
        if (ch->ActiveSelf()) NotifyDeactivated(*ch);
    }
}

void Engine::SetSceneLive(Scene& scene, bool live) {
    // Marked live before the hooks run, since SetEnabled and Clone notify only in a live scene.
    // Going the other way only changes the mark; no OnDisable is sent.
    scene.SetLive(live);
    if (!live) return;
    // A snapshot: components may move their roots to the surviving scene while this runs.
    std::vector<Ref<Node>> roots;
    for (auto& r : scene.Roots()) roots.emplace_back(r.get());
    for (auto& ref : roots)
        if (Node* r = ref.Get(); r && r->ActiveSelf()) NotifyActivated(*r);
}

void Engine::UnloadScene(Scene& scene) {
    // Systems hear of the unload while the nodes still exist, so they can let go of what they
    // hold. The roots then go from last to first, and the loop also takes roots that an OnDestroy
    // adds.
    for (auto* s : std::vector<System*>(systems_)) s->SceneUnloading(scene);
    while (!scene.Roots().empty()) DestroyNow(scene.Roots().back().get());
}

// ---------------------------------------------------------------- nodes

Node* Engine::CreateNode(std::string name, Node* parent) {
    Scene* scene = parent ? parent->OwnerScene() : ActiveScene();
    // With neither a parent nor an active scene, the node goes to the surviving scene and so
    // outlives scene changes.
    if (!scene) scene = persistent_.get();
    return scene->CreateNode(std::move(name), parent);
}

namespace {

// Copies a node with its living components and children without running any hook. It fills remap
// with source-to-copy pairs and comps with the copied components, which Clone needs to redirect
// references once the whole tree exists.
std::unique_ptr<Node> CopyTree(const Node& src, RefRemap& remap,
                               std::vector<std::pair<Component*, const Component*>>& comps) {
    auto n = std::make_unique<Node>(src.name);
    n->layer = src.layer;
    n->SetLocalPosition(src.LocalPosition());
    n->SetLocalEuler(src.LocalEuler());
    n->SetLocalScale(src.LocalScale());
    if (!src.ActiveSelf()) n->SetActive(false);
    remap.map[&src] = n.get();
    for (auto& c : src.Components()) {
        if (!c->IsAlive()) continue;
        std::unique_ptr<Component> copy = c->CloneComponent();
        copy->SetNodeInternal(n.get());
        remap.map[c.get()] = copy.get();
        comps.emplace_back(copy.get(), c.get());
        n->AttachComponentRaw(std::move(copy));
    }
    for (std::size_t i = 0; i < src.ChildCount(); ++i) {
        const Node* ch = src.Child(i);
        if (!ch->IsAlive()) continue;
        n->AttachChild(CopyTree(*ch, remap, comps));
    }
    return n;
}

}  // namespace

Node* Engine::Clone(const Node* source, Node* parent, bool keepWorld, Scene* scene) {
    if (!source || !source->IsAlive()) {
        Log::Error("Clone: the template is missing");
        return nullptr;
    }
    RefRemap remap;
    std::vector<std::pair<Component*, const Component*>> comps;
    std::unique_ptr<Node> copy = CopyTree(*source, remap, comps);
    // A copy of "Ball" is named "Ball(Clone)"; its children keep their names.
    copy->name = source->name + "(Clone)";
    // A second pass, because a component may refer to a node that is copied after it: one on the
    // root pointing at the last child finds that child in the map only now.
    for (auto& [c, orig] : comps)
        if (const TypeInfo* t = c->Type())
            for (auto& f : t->fields) f.remap(c, remap);
    Node* raw = copy.get();
    const glm::mat4 world = source->WorldMatrix();
    if (parent) {
        parent->AttachChild(std::move(copy));
    } else {
        if (!scene) scene = ActiveScene() ? ActiveScene() : persistent_.get();
        scene->AttachRoot(std::move(copy));
    }
    // Only position and rotation are restored. The local scale is kept, so under a parent scaled
    // by 2 the copy appears twice as large as its local scale says.
    if (keepWorld) {
        raw->SetWorldPosition(glm::vec3(world[3]));
        raw->SetWorldRotation(source->WorldRotation());
    }
    // Last, so OnCreate and OnEnable already see the copy in its final place, with its references
    // redirected.
    if (raw->OwnerScene()->Live() && raw->ActiveInHierarchy()) NotifyActivated(*raw);
    return raw;
}

void Engine::Destroy(Node* node) {
    // Only queued here; RunFrame destroys it at the end of the frame, so the node keeps working
    // until then. The pending mark keeps a second request from queueing it again.
    if (!node || !node->IsAlive() || node->destroyPending) return;
    node->destroyPending = true;
    pendingDestroyNodes_.push_back(node);
}

void Engine::Destroy(Component* c) {
    // The same component may be queued twice; the second time DestroyNow finds it dead and
    // returns.
    if (c && c->IsAlive()) pendingDestroyComponents_.push_back(c);
}

void Engine::DestroyRecursive(Node& node) {
    // Children come first, so a parent's OnDestroy runs after those of its whole subtree.
    for (std::size_t i = 0; i < node.ChildCount(); ++i) DestroyRecursive(*node.Child(i));
    for (auto& c : node.Components()) {
        if (!c->IsAlive()) continue;
        StopSequences(*c, {});
        CancelCalls(*c, {});
        c->destroyed_ = true;
        // A component that was never activated had no OnCreate, so it gets no OnDestroy either.
        if (c->created_) c->OnDestroy();
    }
}

void Engine::DestroyNow(Node* node) {
    if (!node || !node->IsAlive()) return;
    // The order matters: OnDisable for the active part of the tree, then OnDestroy, then the dead
    // mark, then the detaching. During the hooks the objects still count as alive and keep their
    // place in the tree.
    if (node->OwnerScene() && node->OwnerScene()->Live() && node->ActiveInHierarchy())
        NotifyDeactivated(*node);
    DestroyRecursive(*node);
    node->Walk([](Node& n) {
        for (auto& c : n.Components()) c->MarkDeadInternal();
        n.MarkDestroyed();
    });
    std::unique_ptr<Node> owned =
        node->Parent() ? node->Parent()->DetachChild(node) : node->OwnerScene()->DetachRoot(node);
    // Parked, not freed: the caller may be a method of an object in this very tree.
    if (owned) graveyardNodes_.push_back(std::move(owned));
}

void Engine::DestroyNow(Component* c) {
    if (!c || !c->IsAlive()) return;
    // Follows the same order as for a node, but for one component: disable, stop its work,
    // OnDestroy, mark dead, detach.
    if (c->enableNotified_) {
        c->enableNotified_ = false;
        c->OnDisable();
    }
    StopSequences(*c, {});
    CancelCalls(*c, {});
    c->destroyed_ = true;
    if (c->created_) c->OnDestroy();
    c->MarkDeadInternal();
    if (Node* n = c->GetNode())
        if (auto owned = n->DetachComponent(c)) graveyardComponents_.push_back(std::move(owned));
}

void Engine::FlushDestroyed() {
    // Freed only at a safe point: code that destroyed something is never left on freed memory.
    while (!graveyardNodes_.empty() || !graveyardComponents_.empty()) {
        // Taken into locals that are freed at the end of each round. A destructor that destroys
        // more objects fills the emptied lists, and the loop goes round again for those.
        auto nodes = std::move(graveyardNodes_);
        auto comps = std::move(graveyardComponents_);
        graveyardNodes_.clear();
        graveyardComponents_.clear();
    }
}

void Engine::KeepAcrossLoads(Node* node) {
    if (!node || !node->IsAlive()) return;
    // The whole tree moves, not just this node, as only roots belong directly to a scene. No hooks
    // run, and a tree already in the surviving scene stays put.
    Node* root = node->Root();
    Scene* scene = root->OwnerScene();
    if (scene == persistent_.get()) return;
    if (!scene) return;
    auto owned = scene->DetachRoot(root);
    if (owned) persistent_->AttachRoot(std::move(owned));
}

Node* Engine::FindActive(std::string_view name) const {
    for (Scene* s : LiveScenes()) {
        Node* found = nullptr;
        for (auto& r : s->Roots()) {
            r->Walk(
                [&](Node& n) {
                    // The walk is not cut short after a hit, so the test on found keeps the first
                    // match and ignores later ones.
                    if (!found && n.name == name && n.IsAlive()) found = &n;
                },
                false);
            if (found) return found;
        }
    }
    return nullptr;
}

Node* Engine::FindPath(std::string_view path) const {
    // The surviving scene is searched first, so its node wins when the same path exists in both
    // scenes.
    for (Scene* s : LiveScenes())
        if (Node* n = s->FindPath(path)) return n;
    return nullptr;
}

std::size_t Engine::LiveNodeCount() const {
    std::size_t n = 0;
    for (Scene* s : LiveScenes()) n += s->NodeCount();
    return n;
}

std::size_t Engine::LiveComponentCount() const {
    std::size_t n = 0;
    for (Scene* s : LiveScenes())
        for (auto& r : s->Roots()) r->Walk([&](Node& node) { n += node.Components().size(); });
    return n;
}

std::size_t Engine::TemplateObjectCount() const {
    std::size_t n = 0;
    for (auto& r : templates_->Roots())
        r->Walk([&](Node& node) { n += 1 + node.Components().size(); });
    return n;
}

// ---------------------------------------------------------------- sequences

SequenceHandle Engine::StartSequence(Component& owner, std::string name, Sequence seq) {
    if (!seq.Valid()) return {};
    // Only the node has to be active; a component that is itself disabled may still start a
    // sequence.
    if (!owner.IsAlive() || !owner.GetNode() || !owner.GetNode()->ActiveInHierarchy()) {
        Log::Warning(std::string(owner.TypeName()) + ": sequence \"" + name +
                     "\" not started, the object is inactive");
        return {};
    }
    auto task = std::make_shared<SequenceTask>();
    task->owner = &owner;
    task->name = std::move(name);
    // The task takes over the coroutine frame from seq, and FinishTask destroys it.
    task->root = seq.Release();
    task->root.promise().task = task.get();
    task->current = task->root;
    // Listed before its first step, so the body can already find or stop itself by name while that
    // step runs.
    tasks_.push_back(task);
    Resume(task);
    return SequenceHandle(task);
}

void Engine::Resume(const std::shared_ptr<SequenceTask>& task) {
    // While this is set, StopSequences only marks the task. Destroying a coroutine frame from
    // inside its own body would pull it away under the running code, so the cleanup waits for the
    // last line here.
    task->running = true;
    task->current.resume();
    // A child sequence starting, or one ending and handing back to the one that awaited it.
    while (task->next && !task->stopped) std::exchange(task->next, {}).resume();
    task->next = {};
    task->running = false;
    if (task->stopped || task->root.done()) FinishTask(task);
}

void Engine::FinishTask(const std::shared_ptr<SequenceTask>& task) {
    if (task->finished) return;
    // Set before the frame is destroyed, because destructors of the sequence's locals may call
    // StopSequences again and must find this task already done.
    task->finished = true;
    task->stopped = true;
    if (task->root) task->root.destroy();
    task->root = {};
    task->current = {};
}

void Engine::StopSequences(Component& owner, std::string_view name) {
    // An empty name stops all of the owner's sequences. The index and the copied pointer keep the
    // loop sound when a destructor starts another sequence and tasks_ grows.
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        auto task = tasks_[i];
        if (task->owner != &owner || task->finished) continue;
        if (!name.empty() && task->name != name) continue;
        task->stopped = true;
        if (!task->running) FinishTask(task);
    }
}

bool Engine::IsSequenceRunning(const Component& owner, std::string_view name) const {
    for (auto& t : tasks_)
        if (t->owner == &owner && !t->finished && !t->stopped && (name.empty() || t->name == name))
            return true;
    return false;
}

void Engine::RunSequences(WaitKind phase) {
    // A sequence started during this pass has already had its first step in StartSequence, so it
    // is left out until the next pass.
    const auto snapshot = tasks_;
    for (const auto& task : snapshot) {
        if (task->finished || task->stopped || task->running || !task->current) continue;
        const WaitState& w = task->current.promise().wait;
        bool ready = false;
        if (phase == WaitKind::EndOfFrame) {
            // A wait marked afterEndOfFrame needs a later frame; without the mark it may end in
            // the frame that began it.
            ready = w.kind == WaitKind::EndOfFrame && (frame_ > w.frame || !w.afterEndOfFrame);
        } else {
            switch (w.kind) {
                case WaitKind::Seconds:
                    // The same rounding margin as in RunFor: a wait until 0.5 s ends in the frame
                    // whose summed time is a hair below 0.5, not one frame later.
                    ready = time_ >= w.resumeAt - kTimeEpsilon;
                    break;
                case WaitKind::NextFrame:
                    ready = frame_ > w.frame;
                    break;
                case WaitKind::Condition:
                    // Asked once a frame at most, and not in the frame that began the wait.
                    ready = frame_ > w.frame && w.condition && w.condition();
                    break;
                case WaitKind::None:
                    ready = true;
                    break;
                case WaitKind::EndOfFrame:
                    ready = false;
                    break;
            }
        }
        if (ready) Resume(task);
    }
}

// ---------------------------------------------------------------- delayed calls

void Engine::CallLater(Component& owner, std::string operation, double seconds, Value arg) {
    DelayedCall call;
    call.owner = &owner;
    call.ownerRaw = &owner;
    call.operation = std::move(operation);
    // A negative delay counts as zero. Even then the call runs in a later frame than the one that
    // queued it: queued in frame 10, it runs in frame 11 at the earliest.
    call.due = time_ + std::max(0.0, seconds);
    call.frameQueued = frame_;
    call.arg = std::move(arg);
    call.order = callOrder_++;
    calls_.push_back(std::move(call));
}

void Engine::CancelCalls(Component& owner, std::string_view operation) {
    // The batch being fired is covered too, so a call can cancel another one that is due in the
    // same frame but has not run yet.
    for (auto* list : {&calls_, &firing_})
        for (auto& c : *list)
            if (c.ownerRaw == &owner && (operation.empty() || c.operation == operation))
                c.cancelled = true;
}

bool Engine::IsCallPending(const Component& owner, std::string_view operation) const {
    // Looks only at calls still waiting, so a call that is running no longer counts as pending.
    for (auto& c : calls_)
        if (!c.cancelled && c.ownerRaw == &owner && (operation.empty() || c.operation == operation))
            return true;
    return false;
}

void Engine::RunDelayedCalls() {
    firing_.clear();
    for (auto& c : calls_) {
        if (c.cancelled) continue;
        if (frame_ > c.frameQueued && time_ >= c.due - kTimeEpsilon) {
            // Due calls are moved out before any of them runs, since a call may queue new ones and
            // make calls_ reallocate.
            firing_.push_back(c);
            c.cancelled = true;
        }
    }
    std::erase_if(calls_, [](const DelayedCall& c) { return c.cancelled; });
    // Earlier due times go first and ties follow the order of queueing. After a long frame, a call
    // due at 0.9 s runs before one due at 1.0 s even if it was queued later.
    std::sort(firing_.begin(), firing_.end(), [](const DelayedCall& a, const DelayedCall& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    // Index loop: a call may cancel later ones of this batch (they then do not run).
    for (std::size_t i = 0; i < firing_.size(); ++i) {
        if (firing_[i].cancelled) continue;
        firing_[i].cancelled = true;
        DelayedCall c = firing_[i];
        // A call whose owner is gone is dropped. An owner that is merely disabled or inactive
        // still gets it.
        if (Component* owner = c.owner.Get()) owner->Invoke(c.operation, c.arg);
    }
    firing_.clear();
}

// ---------------------------------------------------------------- systems

void Engine::AddSystem(System* system) {
    // Systems run in the order they were added, and adding one twice has no effect. The engine
    // does not own them, so whoever adds a system must remove it before destroying it.
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end())
        systems_.push_back(system);
}

void Engine::RemoveSystem(System* system) {
    std::erase(systems_, system);
}

void Engine::SetApplicationPaused(bool paused) {
    // Only a change is passed on, so components see pause and return in turn, however often the
    // platform repeats itself.
    if (paused_ == paused) return;
    paused_ = paused;
    CollectComponents(updateList_);
    for (Component* c : updateList_)
        if (c->IsActiveAndEnabled()) c->OnApplicationPause(paused);
}

}  // namespace zv

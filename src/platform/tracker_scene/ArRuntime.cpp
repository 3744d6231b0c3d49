/*
 * Drives the tracker once per frame: BeginFrame polls the backend, fits the bound camera's view to
 * the picture, moves the marker nodes and then reports status changes to the registered markers.
 * The last status of each card name is kept, so a marker that registers later can catch up. The
 * automation commands change scripted or virtual cards and then run a frame, so their effects take
 * the same path.
 */
#include "platform/tracker_scene/ArRuntime.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Screen.h"
#include "platform/core/Camera.h"
#include "platform/scene/SceneManager.h"
#include "platform/tracker/VirtualCamera.h"
#include "platform/tracker_scene/ArComponents.h"
#include "platform/tracker_scene/LiveBackend.h"
#include "platform/tracker_scene/ScriptedBackend.h"

namespace zv {
namespace {
ArRuntime* gRuntime = nullptr;

// Words are case sensitive, and an unknown one leaves out untouched.
bool ParseStatus(const std::string& word, TrackingStatus& out) {
    if (word == "found")
        out = TrackingStatus::TRACKED;
    else if (word == "lost")
        out = TrackingStatus::NO_POSE;
    else if (word == "NO_POSE")
        out = TrackingStatus::NO_POSE;
    else if (word == "LIMITED")
        out = TrackingStatus::LIMITED;
    else if (word == "DETECTED")
        out = TrackingStatus::DETECTED;
    else if (word == "TRACKED")
        out = TrackingStatus::TRACKED;
    else if (word == "EXTENDED_TRACKED")
        out = TrackingStatus::EXTENDED_TRACKED;
    else
        return false;
    return true;
}

// "3" or "P" (the puzzle card, number 0).
bool ParseCard(const std::string& word, int& number) {
    if (word == "P" || word == "p" || word == "puzzle") {
        number = 0;
        return true;
    }
    // The whole word must be a number from 1 to 10: "3x" stops at the x and is refused, and so is
    // "0", because the puzzle card is entered by letter or word.
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || n < 1 || n > 10) return false;
    number = static_cast<int>(n);
    return true;
}

// The commands look the runtime up at each call instead of capturing it, so after it is destroyed
// they fail with a message rather than use a stale pointer.
void RegisterCommands() {
    Automation::AddCommand("card", [](const std::vector<std::string>& a, std::string& err) {
        auto* rt = ArRuntime::Instance();
        auto* scripted = rt ? dynamic_cast<ScriptedBackend*>(&rt->Backend()) : nullptr;
        if (!scripted) {
            err = "card commands need the scripted tracker (--camera scripted)";
            return false;
        }
        int number = 0;
        TrackingStatus status{};
        if (a.size() < 3 || !ParseCard(a[1], number) || !ParseStatus(a[2], status)) {
            err = "usage: card N found|lost|NO_POSE|LIMITED|DETECTED|TRACKED|EXTENDED_TRACKED";
            return false;
        }
        bool any = false;
        // Several markers can carry one number, and each active one gets the status under its own
        // name.
        for (ImageTarget* t : rt->Targets())
            if (t->number == number && t->IsActiveAndEnabled()) {
                scripted->SetStatus(t->Name(), number, status);
                any = true;
            }
        if (!any) {
            err = "no active marker for card " + a[1];
            return false;
        }
        // SetStatus only queues; this frame polls the queue, so the markers have been told before
        // the command returns.
        Engine::Get().RunFrame();
        return true;
    });
    Automation::AddCommand("vcam", [](const std::vector<std::string>& a, std::string& err) {
        auto* rt = ArRuntime::Instance();
        auto* live = rt ? dynamic_cast<LiveBackend*>(&rt->Backend()) : nullptr;
        VirtualCamera* vc = live ? live->Virtual() : nullptr;
        if (!vc) {
            err = "vcam commands need the virtual camera (--camera virtual)";
            return false;
        }
        int number = 0;
        if (a.size() < 3 || !ParseCard(a[2], number)) {
            err = "usage: vcam show N | vcam hide N | vcam move N X Y TILT [DISTANCE]";
            return false;
        }
        // Names have two digits: 3 gives "target1_03" and 10 gives "target1_10".
        const std::string name =
            number == 0 ? "puzzle"
                        : (number < 10 ? "target1_0" : "target1_") + std::to_string(number);
        if (a[1] == "show") {
            if (!vc->ShowCard(name)) err = "no card " + name;
        } else if (a[1] == "hide") {
            vc->HideCard(name);
        } else if (a[1] == "move" && a.size() >= 6) {
            double x = 0, y = 0, tilt = 0;
            if (!Automation::ParseNumber(a[3], x, -1e4, 1e4) ||
                !Automation::ParseNumber(a[4], y, -1e4, 1e4) ||
                !Automation::ParseNumber(a[5], tilt, -360, 360))
                err = "vcam move N X Y TILT: numbers, X and Y within 10000, TILT within 360";
            else if (!vc->MoveCard(name, x, y, tilt))
                err = "card " + name + " is not shown";
            // DISTANCE in card widths: 2 fills much of the view, 5 is a card lying on the desk
            // seen from a tablet held by a child.
            auto placement = vc->Placement(name);
            // The placement is fetched after the move and only its distance is changed, so the
            // rest is written back as read. Distances under half a card width are raised to 0.5.
            if (err.empty() && a.size() >= 7 && placement) {
                placement->distance = std::max(0.5, std::atof(a[6].c_str()));
                vc->PlaceCard(name, *placement);
            }
        } else {
            err = "usage: vcam show N | vcam hide N | vcam move N X Y TILT [DISTANCE]";
        }
        // A message set by any branch above is what marks failure, and then no frame is run.
        if (!err.empty()) return false;
        Engine::Get().RunFrame();
        return true;
    });
}
}  // namespace

ArRuntime::ArRuntime(Engine& engine, std::unique_ptr<ArBackend> backend)
    : engine_(engine), backend_(std::move(backend)) {
    gRuntime = this;
    LinkArScene();
    RegisterCommands();
    engine_.AddSystem(this);
    // A scene without a main camera leaves the present binding as it is.
    engine_.Scenes().AddLoadedHandler(kAttachHandlerName, [this](Scene&) {
        if (Camera* main = Camera::Main()) Bind(main, "scene load");
    });
}

ArRuntime::~ArRuntime() {
    // The engine may already be gone (it is torn down first so markers can unregister).
    if (Engine::Exists() && &Engine::Get() == &engine_) {
        // The engine outlives the runtime here, and both the system list and the handler hold a
        // pointer to this object, so they must let go of it first.
        engine_.RemoveSystem(this);
        engine_.Scenes().RemoveLoadedHandler(kAttachHandlerName);
    }
    // A newer runtime may have taken the pointer over; it stays in place then.
    if (gRuntime == this) gRuntime = nullptr;
}

ArRuntime* ArRuntime::Instance() {
    return gRuntime;
}

// A null camera clears the binding and its label.
void ArRuntime::Bind(Camera* camera, const std::string& by) {
    camera_ = camera;
    boundBy_ = camera ? by : "";
}

// Ignores any camera but the bound one, so a closing scene's camera cannot undo a binding the next
// scene has already made.
void ArRuntime::Unbind(Camera* camera) {
    if (camera_.Get() == camera) {
        camera_.Reset();
        boundBy_.clear();
    }
}

Camera* ArRuntime::BoundCamera() const {
    return camera_.Get();
}

bool ArRuntime::StartCamera() {
    const bool ok = backend_->Start();
    if (!ok) {
        Log::Warning("AR: the camera device did not start (" + backend_->Describe() + ")");
        return false;
    }
    // Listeners hear of the first successful start only: started_ stays true through StopCamera
    // and DeinitCamera. They run from a copy, so a listener may remove itself.
    const bool first = !started_;
    started_ = true;
    if (first) {
        const auto listeners = startedListeners_;
        for (auto& [id, l] : listeners) l();
    }
    return true;
}

void ArRuntime::StopCamera() {
    backend_->Stop();
}
void ArRuntime::DeinitCamera() {
    backend_->Deinit();
    known_.clear();  // the tracker starts afresh
}
bool ArRuntime::SetFocusMode(FocusMode mode) {
    return backend_->RequestFocusMode(mode);
}

int ArRuntime::AddStartedListener(std::function<void()> listener) {
    startedListeners_[nextListener_] = std::move(listener);
    return nextListener_++;
}

void ArRuntime::RemoveStartedListener(int id) {
    startedListeners_.erase(id);
}

void ArRuntime::Register(ImageTarget* target) {
    // A second entry would make the marker receive each change twice.
    if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) return;
    targets_.push_back(target);
    // Its card may be in view already; the marker takes that status, to be told to its
    // listeners once they are there.
    auto it = known_.find(target->Name());
    // Only a marker still at NO_POSE catches up, for example from NO_POSE to TRACKED; one that
    // holds another status keeps it.
    if (it != known_.end() && target->Status() == TrackingStatus::NO_POSE &&
        it->second.current != TrackingStatus::NO_POSE)
        target->Report(TrackingStatus::NO_POSE, it->second.current, it->second.detail);
}

void ArRuntime::Unregister(ImageTarget* target) {
    std::erase(targets_, target);
}

std::vector<ImageTarget*> ArRuntime::Targets() const {
    return targets_;
}

void ArRuntime::BeginFrame() {
    // Backends append to these lists, so last frame's entries must go before the poll.
    changes_.clear();
    poses_.clear();
    backend_->Poll(engine_.Time(), changes_, poses_);
    // Poses first, so content sits on its card by the time listeners hear of it.
    Camera* cam = camera_.Get();
    CameraIntrinsics k;
    // The field of view is changed only when there is a picture and a background node to show it;
    // otherwise the camera keeps its own setting.
    if (cam && backend_->PictureIntrinsics(k) &&
        cam->node().GetComponentInChildren<VideoBackground>(false)) {
        // The picture is drawn to cover the camera's viewport, cropped on one side: the view
        // must take in exactly what it shows, or the content floats off its card.
        const double vw = cam->viewport.z * Screen::Width(),
                     vh = cam->viewport.w * Screen::Height();
        if (vw > 0 && vh > 0) {
            const double viewAspect = vw / vh;
            // Counts the picture rows that stay visible. A picture wider than the view loses its
            // sides and keeps all rows; otherwise its width fills the view and rows are cut. A 640
            // by 480 picture in a 16:9 view shows 640 / 1.778 = 360 rows.
            const double rows = static_cast<double>(k.width) / k.height > viewAspect
                                    ? k.height
                                    : k.width / viewAspect;
            // Half the visible rows over the focal length in rows is the tangent of half the
            // angle: 360 rows with fy 600 give 2 * atan(0.3), about 33.4 degrees.
            cam->fieldOfView =
                static_cast<float>(2.0 * std::atan(rows * 0.5 / k.fy) * 180.0 / M_PI);
        }
    }
    if (cam) {
        // Built from position and rotation alone, so a scale on the camera's node does not stretch
        // the poses.
        const glm::mat4 camWorld = glm::translate(glm::mat4(1.0f), cam->node().WorldPosition()) *
                                   glm::mat4_cast(cam->node().WorldRotation());
        for (auto& p : poses_)
            for (ImageTarget* t : std::vector<ImageTarget*>(targets_)) {
                if (t->Name() != p.name) continue;
                glm::mat4 pose = p.pose;
                // Poses count in card widths, so only the translation is scaled: 2.5 widths away
                // with cardWidth 30 becomes 75 units. The rotation is unaffected.
                pose[3] = glm::vec4(glm::vec3(pose[3]) * t->cardWidth, 1.0f);
                const glm::mat4 world = camWorld * pose;
                t->node().SetWorldPosition(glm::vec3(world[3]));
                t->node().SetWorldRotation(glm::quat_cast(glm::mat3(world)));
                // Followers get the same world pose wherever they hang in the scene; empty
                // references are skipped.
                for (auto& f : t->followers)
                    if (Node* n = f.Get()) {
                        n->SetWorldPosition(glm::vec3(world[3]));
                        n->SetWorldRotation(glm::quat_cast(glm::mat3(world)));
                    }
            }
    }
    // The status is stored before the reports, so a marker registered from inside a callback finds
    // the new one. The loop's copy of the target list leaves that marker out, so this change does
    // not reach it twice.
    for (auto& c : changes_) {
        known_[c.name] = c;
        for (ImageTarget* t : std::vector<ImageTarget*>(targets_))
            if (t->IsAlive() && t->Name() == c.name) t->Report(c.previous, c.current, c.detail);
    }
    // The tracker tells only changes. A marker whose card's last one came before anyone listened
    // (a card already in view when a scene opens, or shown in its very first frame, before the
    // scene's handlers listen) is told once they do.
    for (ImageTarget* t : std::vector<ImageTarget*>(targets_))
        if (t->IsAlive() && t->Listening() && t->Unheard() &&
            t->Status() != TrackingStatus::NO_POSE)
            t->Report(TrackingStatus::NO_POSE, t->Status(), t->Detail());
}

}  // namespace zv

#pragma once
// Scene side of the tracker: a marker component on each card's marker node, the AR camera
// binding, and the video background plane.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/tracker/TrackingStatus.h"

namespace zv {

// The marker component of one card. Its node follows the card's pose relative to the AR
// camera while the card is seen.
class ImageTarget : public Component {
    ZV_COMPONENT(ImageTarget)
  public:
    std::string targetName;   // database name, e.g. "target1_03"; empty: the node's name
    int number = 0;           // the card's number (0: puzzle card)
    float cardWidth = 30.0f;  // engine units of the card's width in the scene
    // Nodes that take the card's pose too, so content can be shared by the markers of both
    // editions of a card (only the active set's marker is tracked).
    std::vector<Ref<Node>> followers;

    std::string Name() const;
    TrackingStatus Status() const { return status_; }
    TrackingStatusDetail Detail() const { return detail_; }

    using StatusCallback = std::function<void(TrackingStatus previous, TrackingStatus current)>;
    int RegisterStatusChanged(StatusCallback callback);
    void UnregisterStatusChanged(int id);
    bool Listening() const { return !callbacks_.empty(); }
    // The latest status reached the marker before anyone listened to it.
    bool Unheard() const { return unheard_; }

    // The runtime reports a change (main thread).
    void Report(TrackingStatus previous, TrackingStatus current, TrackingStatusDetail detail);

    void OnEnable() override;
    void OnDisable() override;

  private:
    TrackingStatus status_ = TrackingStatus::NO_POSE;
    TrackingStatusDetail detail_ = TrackingStatusDetail::NONE;
    bool unheard_ = false;
    std::map<int, StatusCallback> callbacks_;
    int nextId_ = 1;
};

// On the AR camera's node (next to its Camera): when its scene starts it binds the tracker to
// this camera, so each AR scene's own set-up is the one in effect.
class ArCamera : public Component {
    ZV_COMPONENT(ArCamera)
  public:
    bool startCamera = true;  // start the camera device when bound
    void Start() override;
    void OnDestroy() override;
};

// The plane that shows the camera picture, a child of the AR camera (local rotation
// (-90, 0, 0) for the back camera). The renderer draws the latest frame on it.
class VideoBackground : public Component {
    ZV_COMPONENT(VideoBackground)
  public:
    float distance = 1500.0f;  // along the view axis, behind all content
};

void LinkArScene();

}  // namespace zv

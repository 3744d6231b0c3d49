/*
 * Declares a component for an image target's node that keeps the last two statuses and fires an
 * event when StatusFilter judges them differently. Showing or hiding what is under the marker is
 * separate: the events do not do it, only OnTrackingFound and OnTrackingLost do.
 */
#pragma once
// Turns a marker's status changes into found and lost events carrying the card's number.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/tracker/TrackingStatus.h"

namespace zv {
class ImageTarget;
}

namespace zivrel {

using TrackingStatus = zv::TrackingStatus;
using TrackingEvent = zv::Event<int>;

// Each value accepts what the one before it does and one status more: first extended tracking,
// then limited.
enum class TrackingStatusFilter {
    Tracked = 0,
    Tracked_ExtendedTracked = 1,
    Tracked_ExtendedTracked_Limited = 2
};

class CustomTrackableEventHandler : public zv::Component {
    ZV_COMPONENT(CustomTrackableEventHandler)
  public:
    int number = 0;
    std::string strMode;
    TrackingStatusFilter StatusFilter = TrackingStatusFilter::Tracked_ExtendedTracked_Limited;
    zv::Ref<zv::ImageTarget> mTrackableBehaviour;
    TrackingStatus m_PreviousStatus = TrackingStatus::NO_POSE;
    TrackingStatus m_NewStatus = TrackingStatus::NO_POSE;
    // Set by the first status change and never reset here, so the initial lost event can fire only
    // once.
    bool m_CallbackReceivedOnce = false;
    std::string strScene;
    TrackingEvent trackingFoundEvent;
    TrackingEvent trackingLostEvent;

    void Start() override;
    void OnDestroy() override;

    bool ShouldBeRendered(TrackingStatus status) const;
    void OnTrackableStatusChanged(TrackingStatus previous, TrackingStatus current);
    virtual void HandleTrackableStatusChanged();
    void OnTrackingFoundCustom();
    void OnTrackingLostCustom();
    // Available to scene wiring: show or hide everything drawn under the marker.
    virtual void OnTrackingFound();
    virtual void OnTrackingLost();

  private:
    void SetDrawn(bool on);
    int callbackId_ = 0;
};

}  // namespace zivrel

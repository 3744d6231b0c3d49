/*
 * Reduces an image target's status changes to found and lost events that carry the card's number.
 * Start registers a callback on the target; each change is stored and logged, then
 * ShouldBeRendered judges the old and the new status, and an event fires when the two verdicts
 * differ.
 */
#include "cards/CustomTrackableEventHandler.h"

#include "platform/base/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Registry.h"
#include "platform/tracker_scene/ArComponents.h"

namespace zivrel {

void CustomTrackableEventHandler::Start() {
    mTrackableBehaviour = node().GetComponent<zv::ImageTarget>();
    if (auto* t = mTrackableBehaviour.Get())
        callbackId_ = t->RegisterStatusChanged(
            [this](TrackingStatus p, TrackingStatus n) { OnTrackableStatusChanged(p, n); });
}

void CustomTrackableEventHandler::OnDestroy() {
    // The callback captures this object and must not outlive it.
    if (auto* t = mTrackableBehaviour.Get()) t->UnregisterStatusChanged(callbackId_);
}

// Detected and tracked count as visible under every filter; the filter only decides whether
// extended and limited tracking count too.
bool CustomTrackableEventHandler::ShouldBeRendered(TrackingStatus s) const {
    if (s == TrackingStatus::DETECTED || s == TrackingStatus::TRACKED) return true;
    if (StatusFilter == TrackingStatusFilter::Tracked_ExtendedTracked)
        return s == TrackingStatus::EXTENDED_TRACKED;
    if (StatusFilter == TrackingStatusFilter::Tracked_ExtendedTracked_Limited)
        return s == TrackingStatus::LIMITED || s == TrackingStatus::EXTENDED_TRACKED;
    return false;
}

void CustomTrackableEventHandler::OnTrackableStatusChanged(TrackingStatus previous,
                                                           TrackingStatus current) {
    m_PreviousStatus = previous;
    m_NewStatus = current;
    const zv::ImageTarget* t = mTrackableBehaviour.Get();
    zv::Log::Info("Trackable " + (t ? t->Name() : std::string()) + " " +
                  zv::TrackingStatusName(t ? t->Status() : current) + " -- " +
                  zv::TrackingStatusDetailName(t ? t->Detail() : zv::TrackingStatusDetail::NONE));
    HandleTrackableStatusChanged();
}

// With the default filter, going from TRACKED to EXTENDED_TRACKED fires nothing, as both are
// visible, while going on to NO_POSE fires lost. With the Tracked filter the first of these steps
// already fires lost. A first callback that shows no visible card also fires lost, so listeners
// learn the starting state; later ones of that kind are silent.
void CustomTrackableEventHandler::HandleTrackableStatusChanged() {
    const bool was = ShouldBeRendered(m_PreviousStatus);
    const bool now = ShouldBeRendered(m_NewStatus);
    if (!was && now)
        OnTrackingFoundCustom();
    else if (was && !now)
        OnTrackingLostCustom();
    else if (!was && !now && !m_CallbackReceivedOnce)
        OnTrackingLostCustom();
    m_CallbackReceivedOnce = true;
}

void CustomTrackableEventHandler::OnTrackingFoundCustom() {
    zv::Log::Info("OnTrackingFoundCustom");
    trackingFoundEvent.Invoke(number);
}

void CustomTrackableEventHandler::OnTrackingLostCustom() {
    trackingLostEvent.Invoke(number);
}

void CustomTrackableEventHandler::SetDrawn(bool on) {
    if (!mTrackableBehaviour) return;
    // Renderers, colliders and canvases all have an enabled flag; so do all components, and
    // those are the drawn and hit parts under a marker.
    node().Walk([&](zv::Node& n) {
        for (auto& c : n.Components()) {
            // Matched by type name: a name containing "Renderer" or "Collider" is enough, while
            // "Canvas" must match whole.
            const std::string type = c->TypeName();
            if (type.find("Renderer") != std::string::npos ||
                type.find("Collider") != std::string::npos || type == "Canvas")
                c->SetEnabled(on);
        }
    });
}

void CustomTrackableEventHandler::OnTrackingFound() {
    SetDrawn(true);
}
void CustomTrackableEventHandler::OnTrackingLost() {
    SetDrawn(false);
}

// The numbers must equal the enum's values, or a name in the scene data would select another
// filter.
static const bool kFilterNames = zv::RegisterEnumNames<TrackingStatusFilter>(
    {{"Tracked", 0}, {"Tracked_ExtendedTracked", 1}, {"Tracked_ExtendedTracked_Limited", 2}});

// clang-format off
ZV_REGISTER(CustomTrackableEventHandler,
    ZV_FIELD(number)
    ZV_FIELD(strMode)
    ZV_FIELD(StatusFilter)
    ZV_FIELD(strScene)
    ZV_FIELD(trackingFoundEvent)
    ZV_FIELD(trackingLostEvent)
    ZV_OP(OnTrackingFoundCustom)
    ZV_OP(OnTrackingLostCustom)
    ZV_OP(OnTrackingFound)
    ZV_OP(OnTrackingLost))
// clang-format on

}  // namespace zivrel

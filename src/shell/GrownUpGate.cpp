/*
 * Keeps an action locked until a button has been held down long enough. Ask finds the entry for
 * the wanted action and keeps its index in asked_; from then on Update times the hold from
 * heldSince_ and runs the entry's event once the time is full. Close puts both values back to -1,
 * which stands for "nothing asked" and "not held". Live gates are kept in one shared list, so that
 * OpenGate can find the open one.
 */
#include "shell/GrownUpGate.h"

#include <algorithm>
#include <cmath>

#include "content/Languages.h"
#include "content/LocalizedLabels.h"
#include "content/Narration.h"
#include "platform/base/Log.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"

namespace zivrel {

namespace {
// Plain pointers that own nothing: a gate enters in OnCreate and must leave in OnDestroy, or
// OpenGate would call into a destroyed object.
std::vector<GrownUpGate*>& Gates() {
    static std::vector<GrownUpGate*> gates;
    return gates;
}
}  // namespace

void GrownUpGate::OnCreate() {
    Gates().push_back(this);
    if (auto* p = panel.Get()) p->SetActive(false);
}

void GrownUpGate::OnDestroy() {
    auto& gates = Gates();
    gates.erase(std::remove(gates.begin(), gates.end(), this), gates.end());
}

GrownUpGate* GrownUpGate::OpenGate() {
    for (GrownUpGate* g : Gates())
        if (g->IsOpen()) return g;
    return nullptr;
}

bool GrownUpGate::IsOpen() const {
    const zv::Node* p = panel.Get();
    // asked_ alone is not enough: when a parent of the panel is hidden, the gate counts as closed
    // although an action is still remembered.
    return asked_ >= 0 && p && p->ActiveInHierarchy();
}

std::string GrownUpGate::VoiceId() const {
    return "AskGrownUp-" + languages::Current("EN");
}

void GrownUpGate::Ask(std::string action) {
    int found = -1;
    // The search runs to the end, so of two entries with the same action the last one wins.
    for (std::size_t i = 0; i < gated.size(); ++i)
        if (gated[i].action == action) found = static_cast<int>(i);
    if (found < 0) {
        zv::Log::Warning("grown-up gate: nothing to open for \"" + action + "\"");
        return;
    }
    asked_ = found;
    zv::Log::Info("grown-up gate opened: " + action);
    heldSince_ = -1;
    ShowProgress(0);
    SetLabelKey(instruction.Get(), gated[static_cast<std::size_t>(found)].textKey);
    if (auto* p = panel.Get()) p->SetActive(true);
    if (!VoiceSpeaking()) NarrateOverMusic(VoiceId());
}

void GrownUpGate::Close() {
    if (asked_ < 0) return;
    asked_ = -1;
    heldSince_ = -1;
    ShowProgress(0);
    StopNarration(VoiceId());
    if (auto* p = panel.Get()) p->SetActive(false);
}

void GrownUpGate::Update() {
    if (!IsOpen()) return;
    const zv::Button* button = holdButton.Get();
    bool held = false;
    if (button && button->interactable && button->Pressed() && zv::Input::PointerHeld()) {
        // The finger must stay on the button: sliding off starts the hold again.
        const auto* rect = button->node().GetComponent<zv::UiRect>();
        const glm::vec2 p = zv::Input::PointerPosition();
        if (rect && rect->LaidOut()) {
            const zv::Rect2& r = rect->ScreenRect();
            held = p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
        }
    }
    if (!held) {
        heldSince_ = -1;
        ShowProgress(0);
        return;
    }
    const double now = zv::Time::Now();
    // The first held frame sets the start and gives progress 0. With holdSeconds at 2, a hold
    // begun 0.5 s ago gives 0.25.
    if (heldSince_ < 0) heldSince_ = now;
    const float progress =
        holdSeconds > 0 ? static_cast<float>((now - heldSince_) / holdSeconds) : 1.0f;
    ShowProgress(std::min(progress, 1.0f));
    if (progress < 1.0f) return;
    // Passed: the gate closes before the action, which may leave the scene or the app.
    const std::size_t passed = static_cast<std::size_t>(asked_);
    // Close sets asked_ to -1, which is why the index was copied first.
    Close();
    zv::Log::Info("grown-up gate passed: " + gated[passed].action);
    gated[passed].onPassed.Invoke();
}

void GrownUpGate::ShowProgress(float progress) {
    progress_ = progress;
    zv::Node* r = ring.Get();
    if (!r) return;
    const std::size_t n = r->ChildCount();
    // With 8 dots, a progress of 0.3 gives 2.4 and lights 2. The added 1e-4 keeps a product that
    // rounding left just under a whole number from losing its dot.
    const auto lit = static_cast<std::size_t>(std::floor(progress * static_cast<float>(n) + 1e-4f));
    for (std::size_t i = 0; i < n; ++i)
        if (auto* dot = r->Child(i)->GetComponent<zv::Image>())
            dot->color = i < lit ? filledColor : ringColor;
}

ZV_RECORD(GrownUpGate::Gated, ZV_FIELD(action) ZV_FIELD(textKey) ZV_FIELD(onPassed))
// clang-format off
ZV_REGISTER(GrownUpGate,
    ZV_FIELD(gated)
    ZV_FIELD(panel)
    ZV_FIELD(holdButton)
    ZV_FIELD(ring)
    ZV_FIELD(instruction)
    ZV_FIELD(holdSeconds)
    ZV_FIELD(ringColor)
    ZV_FIELD(filledColor)
    ZV_OP(Ask)
    ZV_OP(Close))
// clang-format on

}  // namespace zivrel

/*
 * Plays the app at random for a given stretch of engine time. Run draws a kind of action by
 * weight, Act picks a target among what can be pressed at that moment and performs it through the
 * automation hooks, a command or AppServices directly, and the engine then runs on for a random
 * pause. The random draws all come from one generator seeded by the caller, so adding, removing or
 * reordering a draw changes everything that follows for the same seed. Failed actions end the run
 * with an error, while having nothing to press does not.
 */
#include "platform/appkit/Monkey.h"

#include <algorithm>
#include <cstdlib>

#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Screen.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/tracker_scene/ArComponents.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UiSystem.h"

namespace zv {

namespace {

// Repeated entries act as weights: "found" is drawn 3 times in 8, "lost" 2 in 8 and the others
// once in 8 each.
const char* const kStatuses[] = {"found", "found",   "found",    "lost",
                                 "lost",  "LIMITED", "DETECTED", "EXTENDED_TRACKED"};

std::string Point(glm::vec2 p) {
    return FormatFloat(p.x, 1) + " " + FormatFloat(p.y, 1);
}

}  // namespace

// One object for the whole process, so the counts outlive a Monkey and a second run adds to them.
MonkeyCounts& Monkey::Totals() {
    static MonkeyCounts totals;
    return totals;
}

Monkey::Monkey(AppServices& services, std::uint64_t seed, std::set<std::string> avoid)
    : services_(services), rng_(seed), avoid_(std::move(avoid)) {}

// The distribution is made anew for each draw, so no state is kept outside rng_. The standard
// leaves its algorithm open, so another standard library may give other values for the same seed.
double Monkey::Uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
}

// n must be at least 1: for 0, n - 1 wraps to the largest size_t and the index would be
// meaningless. Callers test for empty lists first.
std::size_t Monkey::Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
}

// A plain name excludes the node and everything below it. An entry with a slash is compared with
// the end of the node's own path, so it does not reach down to children.
bool Monkey::Avoided(const Node& node) const {
    for (const Node* n = &node; n; n = n->Parent())
        if (avoid_.count(n->name)) return true;
    // "Panel/button" names one button among several of the same name.
    const std::string path = node.Path();
    // The match has to begin at a name boundary: "Panel/ok" fits "Root/Panel/ok" but not
    // "Root/SubPanel/ok", where the character before the match is "b" rather than a slash.
    for (const std::string& a : avoid_)
        if (a.find('/') != std::string::npos && path.size() >= a.size() &&
            path.compare(path.size() - a.size(), a.size(), a) == 0 &&
            (path.size() == a.size() || path[path.size() - a.size() - 1] == '/'))
            return true;
    return false;
}

bool Monkey::OnScreen(glm::vec2 p) const {
    return p.x >= 0 && p.y >= 0 && p.x <= static_cast<float>(Screen::Width()) &&
           p.y <= static_cast<float>(Screen::Height());
}

// Logs the command before running it, so the log shows the last action even if the app stops
// inside it. On failure the command line is put in front of the reason.
bool Monkey::Command(const std::vector<std::string>& words, std::string& error) {
    std::string line;
    for (auto& w : words) line += (line.empty() ? "" : " ") + w;
    Log::Info("monkey: " + line);
    if (Automation::Run(words, error)) return true;
    error = line + ": " + error;
    return false;
}

// Goes to the services without the checks of the tap hook, so the caller is responsible for the
// point.
void Monkey::TapPoint(glm::vec2 p) {
    Log::Info("monkey: tap at " + Point(p));
    services_.Tap(p);
}

// Controls a finger would reach: active, interactable and not covered by another control.
std::vector<Monkey::Target> Monkey::Controls() {
    std::vector<Target> out;
    UiSystem& ui = services_.Ui();
    for (Scene* s : Engine::Get().LiveScenes())
        for (auto& root : s->Roots())
            root->Walk(
                [&](Node& n) {
                    if (!n.IsAlive() || Avoided(n)) return;
                    auto* b = n.GetComponent<Button>();
                    auto* sl = n.GetComponent<Slider>();
                    auto* d = n.GetComponent<Dropdown>();
                    const bool usable = (b && b->IsActiveAndEnabled() && b->interactable) ||
                                        (sl && sl->IsActiveAndEnabled()) ||
                                        (d && d->IsActiveAndEnabled() && d->interactable);
                    if (!usable) return;
                    auto rect = ui.ScreenRectOf(&n);
                    if (!rect) return;
                    glm::vec2 p = rect->Center();
                    // A slider is pressed anywhere along its track.
                    if (sl && !b)
                        p.x = static_cast<float>(Uniform(rect->min.x + 1.0, rect->max.x - 1.0));
                    // The node itself must be the control found at p. A partly covered control
                    // still qualifies if this one point is free, and the point is kept with the
                    // node because a slider's was drawn at random.
                    if (OnScreen(p) && ui.ControlAt(p) == &n) out.push_back({&n, p});
                },
                false);
    return out;
}

// 3-D objects with a collider in view; with `triggers`, the zones, else the solid ones. Only
// those a press would reach, not under a control.
std::vector<Monkey::Target> Monkey::Objects(bool triggers) {
    std::vector<Target> out;
    for (Scene* s : Engine::Get().LiveScenes())
        for (auto& root : s->Roots())
            root->Walk(
                [&](Node& n) {
                    if (!n.IsAlive() || Avoided(n)) return;
                    auto* c = n.GetComponent<BoxCollider>();
                    if (!c || !c->InWorld() || c->isTrigger != triggers) return;
                    glm::vec2 p;
                    if (!services_.ScreenPointOf(n, p) || !OnScreen(p)) return;
                    // Zones serve only as places to end a drag, so a control over one does not
                    // matter; a solid object has to take the press itself.
                    if (!triggers && services_.Ui().ControlAt(p)) return;
                    out.push_back({&n, p});
                },
                false);
    return out;
}

// Performs one action. It returns true without counting when there is nothing to act on, and false
// only when a hook or command fails. The totals go up after the action has succeeded.
bool Monkey::Act(Action action, std::string& error) {
    auto& hooks = Automation::Hooks();
    auto& totals = Totals();
    switch (action) {
        case Action::Control: {
            // An open list takes the next press: mostly an item that shows, now and then a
            // stroke along the list that scrolls it, sometimes a tap beside it.
            if (Dropdown* open = services_.Ui().OpenDropdown()) {
                UiSystem& ui = services_.Ui();
                // One roll decides among three outcomes: below 0.65 an item, from there to 0.85 a
                // stroke, the rest a tap anywhere. If the drawn item is not in view, the same roll
                // is still below 0.85, so a stroke follows when the list has a rectangle.
                const double roll = Uniform(0, 1);
                if (!open->options.empty() && roll < 0.65) {
                    const int item = static_cast<int>(Pick(open->options.size()));
                    if (auto r = ui.DropdownVisibleItemRect(item)) {
                        TapPoint(r->Center());
                        ++totals.taps;
                        return true;
                    }
                }
                if (auto list = ui.DropdownListRect(); list && roll < 0.85) {
                    const glm::vec2 a{static_cast<float>(Uniform(list->min.x, list->max.x)),
                                      static_cast<float>(Uniform(list->min.y, list->max.y))};
                    // Up to a full list height in either direction. The end is clamped to the
                    // screen below, since the start may be near its edge.
                    const float dy = static_cast<float>(Uniform(-1, 1)) * list->Size().y;
                    const glm::vec2 b{
                        a.x, std::clamp(a.y + dy, 0.0f, static_cast<float>(Screen::Height()))};
                    // Between 4 and 15 frames, so strokes differ in speed.
                    const int frames = 4 + static_cast<int>(Pick(12));
                    Log::Info("monkey: stroke from " + Point(a) + " to " + Point(b));
                    services_.Drag(a, b, frames);
                    ++totals.drags;
                    return true;
                }
                TapPoint({static_cast<float>(Uniform(0, Screen::Width())),
                          static_cast<float>(Uniform(0, Screen::Height()))});
                ++totals.taps;
                return true;
            }
            auto controls = Controls();
            if (controls.empty()) return true;
            const Target t = controls[Pick(controls.size())];
            // A plain slider is pressed at its random point along the track; the tap command would
            // aim at its centre each time.
            if (t.node->GetComponent<Slider>() && !t.node->GetComponent<Button>())
                TapPoint(t.point);
            else if (!Command({"tap", t.node->Path()}, error))
                return false;
            ++totals.taps;
            return true;
        }
        case Action::Object: {
            auto objects = Objects(false);
            if (objects.empty()) return true;
            const Target t = objects[Pick(objects.size())];
            Log::Info("monkey: tap " + t.node->Path());
            // Straight through the hook: clones share names, so a path may find a sibling.
            if (!hooks.tap || !hooks.tap(*t.node, error)) return false;
            ++totals.taps;
            return true;
        }
        case Action::Drag: {
            auto from = Objects(false);
            if (from.empty()) return true;
            auto onto = Objects(true);
            // The drop may also be another solid object. As from is not empty here, onto is not
            // empty either, which Pick requires.
            for (auto& o : from) onto.push_back(o);
            const Target a = from[Pick(from.size())];
            const Target b = onto[Pick(onto.size())];
            // Both draws can give the same node; that is no drag, so the turn passes without being
            // counted.
            if (a.node == b.node) return true;
            const int frames = 4 + static_cast<int>(Pick(30));
            Log::Info("monkey: drag " + a.node->Path() + " " + b.node->Path() + " " +
                      std::to_string(frames));
            if (!hooks.drag || !hooks.drag(*a.node, *b.node, frames, error)) return false;
            ++totals.drags;
            return true;
        }
        case Action::Card: {
            std::vector<int> numbers;
            // Only targets active now are candidates, so cards that the current scene does not use
            // are not shown. A number carried by two targets is twice as likely.
            for (ImageTarget* t : services_.Ar().Targets())
                if (t->IsActiveAndEnabled()) numbers.push_back(t->number);
            if (numbers.empty()) return true;
            const int n = numbers[Pick(numbers.size())];
            const char* status = kStatuses[Pick(std::size(kStatuses))];
            // A target numbered 0 is addressed as "P" in the card command.
            if (!Command({"card", n == 0 ? "P" : std::to_string(n), status}, error)) return false;
            ++totals.cards;
            return true;
        }
        case Action::Back:
            // The word "back" in the avoid list also turns off the back key; the turn then passes
            // with just its pause.
            if (avoid_.count("back")) return true;
            if (!Command({"key", "back"}, error)) return false;
            ++totals.backs;
            return true;
    }
    return true;
}

// Measures time by the engine's clock, not the wall clock. An action runs frames of its own, so
// the last one may carry the run a little past the end.
bool Monkey::Run(double seconds, std::string& error) {
    Engine& engine = Engine::Get();
    const double end = engine.Time() + seconds;
    // How often each kind of action comes: mostly presses on what is shown.
    const std::pair<Action, double> weights[] = {{Action::Control, 50},
                                                 {Action::Object, 8},
                                                 {Action::Drag, 15},
                                                 {Action::Card, 20},
                                                 {Action::Back, 7}};
    double sum = 0;
    for (auto& w : weights) sum += w.second;
    while (engine.Time() < end && !engine.QuitRequested()) {
        // The weights add up to 100. A roll of 60 loses 50 for Control and leaves 10, loses 8 for
        // Object and leaves 2, which is below 15 and so means Drag. Control stays the choice if
        // rounding lets the roll pass every entry.
        double roll = Uniform(0, sum);
        Action action = Action::Control;
        for (auto& w : weights) {
            if (roll < w.second) {
                action = w.first;
                break;
            }
            roll -= w.second;
        }
        if (!Act(action, error)) return false;
        // The action itself may have made the app quit. That ends the run early but still counts
        // as success.
        if (engine.QuitRequested()) {
            Log::Warning("monkey: the app quit at " + FormatFloat(engine.Time(), 2) + " s");
            break;
        }
        // A child's pace, and now and then a pause long enough for a narration to end.
        const double pause = Uniform(0, 1) < 0.08 ? Uniform(3.0, 15.0) : Uniform(0.05, 2.0);
        // Less than the clock resolves is no time at all; waiting on it would never end when
        // there is nothing left to press.
        const double left = end - engine.Time();
        if (left <= 1e-6) break;
        // The pause is cut to the time left, so waiting does not overrun the end.
        engine.RunFor(pause < left ? pause : left);
    }
    return true;
}

// Null unbinds: the command stays registered but reports an error instead of using destroyed
// services. AppServices passes itself when it is built and null when it is destroyed.
void AddMonkeyCommand(AppServices* services) {
    // The command table outlives the services; the command acts on the ones bound last.
    static AppServices* bound = nullptr;
    bound = services;
    if (!services) return;
    // The lambda captures nothing, since bound is static; each call therefore sees the current
    // binding rather than the one at registration.
    Automation::AddCommand("monkey", [](const std::vector<std::string>& a, std::string& err) {
        if (!bound) {
            err = "monkey needs the app's services";
            return false;
        }
        double seconds = 0;
        if (a.size() < 3 || !Automation::ParseNumber(a[1], seconds, 0, 1e8)) {
            err = "usage: monkey SECONDS SEED [AVOID...]";
            return false;
        }
        char* end = nullptr;
        const unsigned long long seed = std::strtoull(a[2].c_str(), &end, 10);
        // strtoull stops at the first character it cannot use, so "12x" leaves end at "x" and is
        // refused instead of running with seed 12.
        if (*end != '\0') {
            err = "bad seed \"" + a[2] + "\"";
            return false;
        }
        // a[0] is the command's own name. At least three words are certain here, so the range is
        // valid and simply empty when no names follow.
        std::set<std::string> avoid(a.begin() + 3, a.end());
        Monkey monkey(*bound, seed, std::move(avoid));
        return monkey.Run(seconds, err);
    });
}

}  // namespace zv

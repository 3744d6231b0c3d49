/*
 * Eases a node's position, rotation or scale from its present value to a target. The short forms
 * in Tween pass their arguments to the engine's TweenSystem, which is made on first use. Start
 * stores the begin value, the target and the engine time; Update then writes the eased blend for
 * the time elapsed and drops the tweens that have ended. The time given to Update must run on the
 * same clock as Engine::Time, since the two are subtracted.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <glm/gtc/constants.hpp>

#include "platform/core/Engine.h"

namespace zv {

// Values of t outside 0..1 give the end values. OutBack goes past the target on its way: at t =
// 0.5 it returns 1 - 0.338 + 0.425, about 1.088.
float ApplyEase(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::OutExpo:
            // The formula alone gives 1 - 2^-10, about 0.999, at t = 1, so the end is returned
            // exactly.
            return t >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        }
        case Ease::InOutSine:
            return -(std::cos(glm::pi<float>() * t) - 1) / 2;
    }
    return t;
}

namespace {

glm::vec3 Read(const Node& n, TweenChannel ch) {
    switch (ch) {
        case TweenChannel::Position:
            return n.LocalPosition();
        case TweenChannel::Rotation:
            return n.LocalEuler();
        case TweenChannel::Scale:
            return n.LocalScale();
    }
    return {};
}

void Write(Node& n, TweenChannel ch, const glm::vec3& v) {
    switch (ch) {
        case TweenChannel::Position:
            n.SetLocalPosition(v);
            break;
        case TweenChannel::Rotation:
            n.SetLocalEuler(v);
            break;
        case TweenChannel::Scale:
            n.SetLocalScale(v);
            break;
    }
}

}  // namespace

void TweenSystem::Start(Node* node, TweenChannel channel, const glm::vec3& target, double duration,
                        Ease ease) {
    if (!node || !node->IsAlive()) return;
    // Two tweens on one channel would overwrite each other each frame. The new one begins at the
    // value the old one had reached.
    std::erase_if(tweens_,
                  [&](const Item& i) { return i.node.Get() == node && i.channel == channel; });
    Item item{node,
              channel,
              Read(*node, channel),
              target,
              Engine::Exists() ? Engine::Get().Time() : 0.0,
              duration,
              ease};
    tweens_.push_back(item);
}

TweenSystem& Engine::Tweens() {
    if (!tweens_) tweens_ = std::make_unique<TweenSystem>();
    // The cast relies on tweens_ holding nothing but a TweenSystem.
    return static_cast<TweenSystem&>(*tweens_);
}

void TweenSystem::Update(double now) {
    for (auto& t : tweens_) {
        Node* n = t.node.Get();
        if (!n) {
            t.duration = -1;  // node gone: end quietly
            continue;
        }
        const double elapsed = now - t.start;
        // The small tolerance ends a tween whose last frame falls short by a rounding error. A
        // duration of zero or less jumps to the target on the first Update.
        if (t.duration <= 0.0 || elapsed >= t.duration - 1e-7) {
            Write(*n, t.channel, t.to);
            // A negative duration marks the item for the erase after the loop; erasing here would
            // break the iteration.
            t.duration = -1;
            continue;
        }
        const float k = ApplyEase(t.ease, static_cast<float>(elapsed / t.duration));
        Write(*n, t.channel, t.from + (t.to - t.from) * k);
    }
    std::erase_if(tweens_, [](const Item& i) { return i.duration < 0; });
}

void TweenSystem::Cancel(Node* node) {
    std::erase_if(tweens_, [&](const Item& i) { return i.node.Get() == node; });
}

bool TweenSystem::IsTweening(const Node* node) const {
    for (auto& t : tweens_)
        if (t.node.Get() == node) return true;
    return false;
}

void Tween::MoveLocal(Node* node, const glm::vec3& target, double seconds, Ease ease) {
    Engine::Get().Tweens().Start(node, TweenChannel::Position, target, seconds, ease);
}
void Tween::RotateLocal(Node* node, const glm::vec3& target, double seconds, Ease ease) {
    Engine::Get().Tweens().Start(node, TweenChannel::Rotation, target, seconds, ease);
}
void Tween::ScaleLocal(Node* node, const glm::vec3& target, double seconds, Ease ease) {
    Engine::Get().Tweens().Start(node, TweenChannel::Scale, target, seconds, ease);
}
void Tween::Cancel(Node* node) {
    Engine::Get().Tweens().Cancel(node);
}

}  // namespace zv

#include "activities/interaction/Lively.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Registry.h"

namespace zivrel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHop = 0.4, kJump = 0.7, kShake = 0.6;  // seconds

// Rises past 1 and settles back: the overshoot of a pop.
double EaseOutBack(double t) {
    const double c = 1.8;
    t -= 1.0;
    return 1.0 + t * t * ((c + 1.0) * t + c);
}

}  // namespace

Lively* LifeOf(zv::Node* object) {
    return object ? object->GetComponent<Lively>() : nullptr;
}

void Cheer(const std::vector<zv::Ref<zv::Node>>& objects, zv::Node* root, const zv::Node* burst,
           const zv::Node* camera) {
    // A new question may already hang in front of the camera: no jumping and no stars there.
    if (!root || root->Parent() == camera) return;
    for (const auto& r : objects)
        if (Lively* life = LifeOf(r.Get())) life->Jump();
    if (zv::Node* fx = zv::Clone(burst, root)) fx->SetLocalPosition({0, 0, -0.3f});
}

void ShakeAll(const std::vector<zv::Ref<zv::Node>>& objects) {
    for (const auto& r : objects)
        if (Lively* life = LifeOf(r.Get())) life->Shake();
}

void Lively::OnEnable() {
    if (model_) return;
    model_ = node().Find("Model");
    shadow_ = node().Find("Shadow");
    if (model_) {
        modelPos_ = model_->LocalPosition();
        modelEuler_ = model_->LocalEuler();
        modelScale_ = model_->LocalScale();
    }
    if (shadow_) shadowScale_ = shadow_->LocalScale();
    born_ = zv::Time::Now();
    // Neighbours along a row idle out of step.
    phase_ = static_cast<float>(
        std::fmod(std::abs(node().LocalPosition().x * 7.3 + node().LocalPosition().y * 3.1), 1.0));
    Apply(born_);
}

void Lively::Begin(Move m, double at) {
    move_ = m;
    moveAt_ = at;
}

void Lively::Bounce() {
    const double now = zv::Time::Now();
    // Not before it has popped in.
    const double popped = (model_ ? born_ : now) + pop;
    Begin(Move::Hop, std::max(now, popped));
}

void Lively::Jump() {
    Begin(Move::Jump, zv::Time::Now());
}

void Lively::Shake() {
    Begin(Move::Shake, zv::Time::Now());
}

void Lively::Update() {
    Apply(zv::Time::Now());
}

void Lively::Apply(double now) {
    if (!model_) return;
    const double age = now - born_;
    double grow = 1.0;
    if (pop > 0 && age < pop) grow = std::max(0.0, EaseOutBack(std::clamp(age / pop, 0.0, 1.0)));
    // Idle: a slow rise and fall with a sway and a turn out of phase with it.
    const double w = 2.0 * kPi * (age / std::max(period, 0.1f) + phase_);
    glm::vec3 offset(0, bob * static_cast<float>(0.5 - 0.5 * std::cos(w)), 0);
    glm::vec3 euler(0, turn * static_cast<float>(std::sin(w * 0.5)),
                    sway * static_cast<float>(std::sin(w + 1.3)));
    glm::vec3 squash(1.0f);
    const double t = now - moveAt_;
    switch (move_) {
        case Move::Hop:
        case Move::Jump: {
            const double length = move_ == Move::Hop ? kHop : kJump;
            const double height = move_ == Move::Hop ? 0.12 : 0.35;
            if (t < 0) break;
            if (t >= length) {
                move_ = Move::None;
                break;
            }
            const double u = t / length;
            offset.y += static_cast<float>(height * std::sin(kPi * u));
            // Stretched in the air, squashed as it lands.
            const float s = static_cast<float>(0.08 * std::sin(2.0 * kPi * u));
            squash = glm::vec3(1.0f - s, 1.0f + s, 1.0f - s);
            if (move_ == Move::Jump) euler.y += static_cast<float>(360.0 * u);
            break;
        }
        case Move::Shake:
            if (t < 0) break;
            if (t >= kShake) {
                move_ = Move::None;
                break;
            }
            {
                // Side to side, tipping as it goes: round objects show it too.
                const double swing = std::sin(6.0 * kPi * t / kShake) * (1.0 - t / kShake);
                euler.z += static_cast<float>(12.0 * swing);
                offset.x += static_cast<float>(0.09 * swing);
            }
            break;
        case Move::None:
            break;
    }
    model_->SetLocalPosition(modelPos_ + offset);
    model_->SetLocalEuler(modelEuler_ + euler);
    model_->SetLocalScale(modelScale_ * squash * static_cast<float>(grow));
    // The shadow stays on the card, smaller while the object is up in the air.
    if (shadow_) {
        const float lift = std::clamp(offset.y * 1.5f, 0.0f, 0.5f);
        shadow_->SetLocalScale(shadowScale_ * static_cast<float>(grow) * (1.0f - lift));
    }
}

// clang-format off
ZV_REGISTER(Lively,
    ZV_FIELD(bob)
    ZV_FIELD(sway)
    ZV_FIELD(turn)
    ZV_FIELD(period)
    ZV_FIELD(pop)
    ZV_OP(Bounce)
    ZV_OP(Jump)
    ZV_OP(Shake))
// clang-format on

}  // namespace zivrel

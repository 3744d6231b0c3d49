#pragma once
// Life for the objects a child counts: each pops in with a small overshoot, then idles gently
// (rises and falls, sways, turns a little), hops when its number is said, jumps for joy at a
// right answer and shakes its head at a wrong one. Only the object's "Model" child moves (and
// its "Shadow" grows with it), so the object itself stays exactly where the activity put it.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

#include <glm/vec3.hpp>

namespace zv {
class Node;
}

namespace zivrel {

class Lively : public zv::Component {
    ZV_COMPONENT(Lively)
  public:
    float bob = 0.03f;    // idle rise and fall, in the object's own units
    float sway = 3.0f;    // idle sway about the view axis, degrees
    float turn = 8.0f;    // idle turn about the upright axis, degrees
    float period = 2.6f;  // of the idle motion, seconds
    float pop = 0.35f;    // seconds to pop in; 0: no pop

    void Bounce();  // a hop, after the pop if it is still popping
    void Jump();    // a big hop with a turn all the way round
    void Shake();   // a quick no-no

    void OnEnable() override;  // the first time: born now, popping in
    void Update() override;

  private:
    enum class Move { None, Hop, Jump, Shake };
    void Begin(Move m, double at);
    void Apply(double now);

    zv::Node* model_ = nullptr;
    zv::Node* shadow_ = nullptr;
    glm::vec3 modelPos_{0}, modelEuler_{0}, modelScale_{1}, shadowScale_{1};
    double born_ = 0, moveAt_ = 0;
    Move move_ = Move::None;
    float phase_ = 0;
};

// The life of an object, when it has one.
Lively* LifeOf(zv::Node* object);

// A right answer: when the objects are on their card (not waiting in front of the camera),
// they jump for joy and a copy of `burst` (stars) goes up in front of them, under `root`.
void Cheer(const std::vector<zv::Ref<zv::Node>>& objects, zv::Node* root, const zv::Node* burst,
           const zv::Node* camera);
// A wrong card: the objects shake their heads.
void ShakeAll(const std::vector<zv::Ref<zv::Node>>& objects);

}  // namespace zivrel

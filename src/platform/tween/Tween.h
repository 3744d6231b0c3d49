#pragma once
// Moves, turns and scales a node to a local target over a time. Tweens on one node run side
// by side, one per channel: a new move replaces a running move, but not a running turn.
// A tween whose node is destroyed ends quietly.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Node.h"

namespace zv {

enum class Ease { Linear, OutExpo, InOutQuad, OutQuad, OutBack, InOutSine };
float ApplyEase(Ease ease, float t);

enum class TweenChannel { Position, Rotation, Scale };

class TweenSystem : public TweenDriver {
  public:
    void Update(double now) override;
    void Start(Node* node, TweenChannel channel, const glm::vec3& target, double duration,
               Ease ease);
    void Cancel(Node* node);
    bool IsTweening(const Node* node) const;
    std::size_t Count() const { return tweens_.size(); }

  private:
    struct Item {
        Ref<Node> node;
        TweenChannel channel;
        glm::vec3 from;
        glm::vec3 to;
        double start;
        double duration;
        Ease ease;
        bool started = false;
    };
    std::vector<Item> tweens_;
};

// App-facing short forms; the default easing is exponential ease-out.
struct Tween {
    static void MoveLocal(Node* node, const glm::vec3& target, double seconds,
                          Ease ease = Ease::OutExpo);
    static void RotateLocal(Node* node, const glm::vec3& eulerTarget, double seconds,
                            Ease ease = Ease::OutExpo);
    static void ScaleLocal(Node* node, const glm::vec3& target, double seconds,
                           Ease ease = Ease::OutExpo);
    static void Cancel(Node* node);
};

}  // namespace zv

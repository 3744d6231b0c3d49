#pragma once
// An oriented box attached to a node: centre and size in the node's local frame, so it follows
// the node's position, rotation and (possibly non-uniform) scale. The collider takes part in ray
// casts and trigger contacts only while it is enabled and its node is active in a live scene.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/core/Component.h"

namespace zv {

// The box in world space as a parallelepiped: centre plus three half-edge vectors. Under a
// parent with non-uniform scale the edges need not be perpendicular.
struct WorldBox {
    glm::vec3 center{0.0f};
    glm::vec3 halfEdge[3]{};
};

struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool Overlaps(const Aabb& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y &&
               min.z <= o.max.z && o.min.z <= max.z;
    }
};

class BoxCollider : public Component {
    ZV_COMPONENT(BoxCollider)
  public:
    BoxCollider() = default;
    BoxCollider(const BoxCollider& other);
    ~BoxCollider() override;

    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    bool isTrigger = false;

    WorldBox ComputeWorldBox() const;
    Aabb ComputeWorldAabb() const;
    // True while the collider takes part in queries.
    bool InWorld() const { return registered_; }

    void OnEnable() override;
    void OnDisable() override;

  private:
    bool registered_ = false;
};

// True when the two boxes intersect (touching counts), by the separating axis test.
bool BoxesOverlap(const WorldBox& a, const WorldBox& b);
Aabb BoundsOf(const WorldBox& b);

}  // namespace zv

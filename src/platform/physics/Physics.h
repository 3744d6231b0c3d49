#pragma once
// Ray casts against the box colliders of the live scenes.
//
// Layers: a collider lives on its node's layer (0..31); a layer mask is an int with bit n set
// for layer n (a node on a layer outside 0..31 is never hit). Ray casts include trigger colliders
// unless asked not to: the app keeps its trigger zones on their own layers and leaves them out by
// mask where they must not be hit. A ray that starts inside a box does not hit that box.
#include <limits>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/core/Camera.h"

namespace zv {

class BoxCollider;
class Node;

constexpr int kAllLayers = -1;
inline int LayerBit(int layer) {
    return layer >= 0 && layer < 32 ? static_cast<int>(1u << layer) : 0;
}

enum class TriggerQuery { Include, Ignore };

struct RaycastHit {
    Node* node = nullptr;
    BoxCollider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // unit length, facing the ray's origin side
    float distance = 0.0f;
};

class Physics {
  public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest hit along the ray within maxDistance, or none.
    static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity,
                                             int layerMask = kAllLayers,
                                             TriggerQuery triggers = TriggerQuery::Include);
    static std::optional<RaycastHit> Raycast(const glm::vec3& origin, const glm::vec3& direction,
                                             float maxDistance = kInfinity,
                                             int layerMask = kAllLayers,
                                             TriggerQuery triggers = TriggerQuery::Include);
    // Every hit, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              int layerMask = kAllLayers,
                                              TriggerQuery triggers = TriggerQuery::Include);
    // Ray against one collider, whatever its layer or trigger flag.
    static std::optional<RaycastHit> RaycastCollider(const Ray& ray, BoxCollider& collider,
                                                     float maxDistance = kInfinity);

    // The colliders taking part in queries, in the order they joined.
    static const std::vector<BoxCollider*>& Colliders();

    // Which layers make trigger contacts with which (all pairs by default). Ray casts choose
    // their layers by mask instead. Layers outside 0..31 are ignored.
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    static void ResetLayerCollisions();
};

// Pulls in the physics component registrations; call once from apps and tests.
void LinkPhysics();

}  // namespace zv

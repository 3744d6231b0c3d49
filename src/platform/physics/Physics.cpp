/*
 * Answers ray queries by testing the registered box colliders one after another, and holds the
 * table of layer pairs that make no trigger contacts. A query filters colliders by active state,
 * trigger flag and layer; the nearest-hit query then rejects by world bounds before the exact
 * test, which carries the ray into the node's local frame. The collider list is filled and emptied
 * as colliders are enabled and disabled, so a query sees what is registered at that moment. The
 * layer table plays no part in ray casts.
 */
#include "platform/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "platform/core/Node.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"

namespace zv {

namespace {

bool Wanted(const BoxCollider& c, int layerMask, TriggerQuery triggers) {
    if (!c.IsActiveAndEnabled()) return false;
    if (triggers == TriggerQuery::Ignore && c.isTrigger) return false;
    // Layer 3 gives bit value 8, so mask 12 accepts it and mask 4 does not.
    return (LayerBit(c.node().layer) & layerMask) != 0;
}

// Cheap rejection before the exact test: does the ray pass through the box's world bounds
// within maxDistance?
bool RayMeetsBounds(const Ray& ray, Aabb b, float maxDistance) {
    // A little slack so rounding never rejects a grazing hit the exact test accepts.
    const glm::vec3 pad = (b.max - b.min) * 1e-4f + 1e-5f;
    b.min -= pad;
    b.max += pad;
    // Starting at 0 discards boxes wholly behind the origin; a box around the origin passes here
    // and is left to the exact test.
    float t0 = 0.0f, t1 = maxDistance;
    for (int i = 0; i < 3; ++i) {
        const float d = ray.direction[i];
        // A ray parallel to this pair of faces would divide by about zero, so it only has to start
        // between them.
        if (std::abs(d) < 1e-12f) {
            if (ray.origin[i] < b.min[i] || ray.origin[i] > b.max[i]) return false;
            continue;
        }
        float a = (b.min[i] - ray.origin[i]) / d;
        float c = (b.max[i] - ray.origin[i]) / d;
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

std::optional<RaycastHit> Physics::RaycastCollider(const Ray& ray, BoxCollider& collider,
                                                   float maxDistance) {
    const float dirLen = glm::length(ray.direction);
    // The negated comparison refuses a NaN length as well as zero.
    if (!(dirLen > 0.0f) || !collider.GetNode()) return std::nullopt;
    const glm::vec3 dir = ray.direction / dirLen;
    const glm::mat4 m = collider.node().WorldMatrix();
    const glm::mat3 basis(m);
    if (std::abs(glm::determinant(basis)) < 1e-12f) return std::nullopt;  // flattened by scale
    const glm::mat4 inv = glm::inverse(m);
    // In the node's frame the box is axis aligned; t means the same distance in both frames
    // because the direction is carried over without renormalising.
    const glm::vec3 o = glm::vec3(inv * glm::vec4(ray.origin, 1.0f));
    // With a node scaled by 2, a unit direction becomes 0.5 long here, so a face 3 local units
    // away is reached at t = 6, which is the world distance.
    const glm::vec3 d = glm::vec3(inv * glm::vec4(dir, 0.0f));
    // The absolute value keeps lo at or below hi when a size component is negative.
    const glm::vec3 half = glm::abs(collider.size) * 0.5f;
    const glm::vec3 lo = collider.center - half;
    const glm::vec3 hi = collider.center + half;

    // Not clamped to 0, so a box around the origin ends with a negative tNear and the final check
    // can turn it into a miss.
    float tNear = -Physics::kInfinity;
    float tFar = Physics::kInfinity;
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
            continue;
        }
        float t0 = (lo[i] - o[i]) / d[i];
        float t1 = (hi[i] - o[i]) / d[i];
        float s = -1.0f;  // entering through the low face: outward normal points to -axis
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1.0f;
        }
        // Strict comparison: when the ray meets an edge or corner exactly, the earlier axis
        // supplies the normal.
        if (t0 > tNear) {
            tNear = t0;
            axis = i;
            sign = s;
        }
        tFar = std::min(tFar, t1);
        if (tNear > tFar) return std::nullopt;
    }
    // Behind the origin, or the origin is inside the box.
    if (axis < 0 || tNear < 0.0f || tNear > maxDistance) return std::nullopt;

    glm::vec3 localNormal(0.0f);
    localNormal[axis] = sign;
    RaycastHit hit;
    hit.node = collider.GetNode();
    hit.collider = &collider;
    hit.distance = tNear;
    hit.point = ray.origin + dir * tNear;
    // Normals go through the inverse transpose, which keeps them perpendicular to the face under
    // shear or uneven scale; the result is no longer unit length, hence the normalize.
    hit.normal = glm::normalize(glm::transpose(glm::mat3(inv)) * localNormal);
    return hit;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int layerMask,
                                           TriggerQuery triggers) {
    std::optional<RaycastHit> best;
    const float len = glm::length(ray.direction);
    if (!(len > 0.0f)) return best;
    Ray unit = ray;
    unit.direction /= len;
    for (BoxCollider* c : physics_detail::Colliders()) {
        if (!Wanted(*c, layerMask, triggers)) continue;
        // Each hit shortens the search: after one at distance 5, later boxes are tested only up to
        // 5. On a tie the collider registered first is kept.
        const float reach = best ? best->distance : maxDistance;
        if (!RayMeetsBounds(unit, c->ComputeWorldAabb(), reach)) continue;
        auto hit = RaycastCollider(unit, *c, reach);
        if (hit && (!best || hit->distance < best->distance)) best = hit;
    }
    return best;
}

std::optional<RaycastHit> Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction,
                                           float maxDistance, int layerMask,
                                           TriggerQuery triggers) {
    Ray r;
    r.origin = origin;
    r.direction = direction;
    return Raycast(r, maxDistance, layerMask, triggers);
}

// Tests each wanted collider exactly, without the bounds check. A zero direction gives an empty
// list because RaycastCollider refuses it, and the stable sort leaves equal distances in
// registration order.
std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                            TriggerQuery triggers) {
    std::vector<RaycastHit> out;
    for (BoxCollider* c : physics_detail::Colliders()) {
        if (!Wanted(*c, layerMask, triggers)) continue;
        if (auto hit = RaycastCollider(ray, *c, maxDistance)) out.push_back(*hit);
    }
    std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance < b.distance;
    });
    return out;
}

// This is the live list, not a copy: enabling or disabling a collider while iterating over it
// invalidates the iteration.
const std::vector<BoxCollider*>& Physics::Colliders() {
    return physics_detail::Colliders();
}

namespace {
// Bit b of row a set: layers a and b do not touch.
std::uint32_t gIgnored[32] = {};
bool ValidLayer(int layer) {
    return layer >= 0 && layer < 32;
}
}  // namespace

// Both rows are written so the lookup gives the same answer in either order: for layers 2 and 5,
// row 2 gets bit 5 and row 5 gets bit 2.
void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (!ValidLayer(layerA) || !ValidLayer(layerB)) return;
    const auto bitA = 1u << layerA, bitB = 1u << layerB;
    if (ignore) {
        gIgnored[layerA] |= bitB;
        gIgnored[layerB] |= bitA;
    } else {
        gIgnored[layerA] &= ~bitB;
        gIgnored[layerB] &= ~bitA;
    }
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
    if (!ValidLayer(layerA) || !ValidLayer(layerB)) return false;
    return (gIgnored[layerA] >> layerB) & 1u;
}

void Physics::ResetLayerCollisions() {
    for (auto& row : gIgnored) row = 0;
}

}  // namespace zv

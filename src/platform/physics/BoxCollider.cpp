#include "platform/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "platform/core/Node.h"
#include "platform/core/Registry.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/PhysicsWorld.h"

namespace zv {

namespace physics_detail {

std::vector<BoxCollider*>& Colliders() {
    static std::vector<BoxCollider*> list;
    return list;
}

void Add(BoxCollider* c) {
    auto& list = Colliders();
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

void Remove(BoxCollider* c) {
    std::erase(Colliders(), c);
}

namespace {
PhysicsSystem* gContacts = nullptr;
}

void SetContactSystem(PhysicsSystem* system) {
    gContacts = system;
}

PhysicsSystem* ContactSystem() {
    return gContacts;
}

}  // namespace physics_detail

BoxCollider::BoxCollider(const BoxCollider& other)
    : Component(other), center(other.center), size(other.size), isTrigger(other.isTrigger) {}

BoxCollider::~BoxCollider() {
    // Normally gone already through OnDisable; this covers teardown paths without it.
    if (registered_) {
        registered_ = false;
        physics_detail::Remove(this);
        if (auto* sys = physics_detail::ContactSystem()) sys->ColliderRemoved(*this, false);
    }
}

void BoxCollider::OnEnable() {
    registered_ = true;
    physics_detail::Add(this);
}

void BoxCollider::OnDisable() {
    if (!registered_) return;
    registered_ = false;
    physics_detail::Remove(this);
    if (auto* sys = physics_detail::ContactSystem()) sys->ColliderRemoved(*this);
}

WorldBox BoxCollider::ComputeWorldBox() const {
    const glm::mat4 m = node().WorldMatrix();
    const glm::mat3 basis(m);
    WorldBox b;
    b.center = glm::vec3(m * glm::vec4(center, 1.0f));
    for (int i = 0; i < 3; ++i) {
        glm::vec3 axis(0.0f);
        axis[i] = size[i] * 0.5f;
        b.halfEdge[i] = basis * axis;
    }
    return b;
}

Aabb BoundsOf(const WorldBox& b) {
    const glm::vec3 extent =
        glm::abs(b.halfEdge[0]) + glm::abs(b.halfEdge[1]) + glm::abs(b.halfEdge[2]);
    return {b.center - extent, b.center + extent};
}

Aabb BoxCollider::ComputeWorldAabb() const {
    return BoundsOf(ComputeWorldBox());
}

namespace {

// Half the length of the box's shadow on a unit axis.
float Radius(const WorldBox& b, const glm::vec3& axis) {
    return std::abs(glm::dot(b.halfEdge[0], axis)) + std::abs(glm::dot(b.halfEdge[1], axis)) +
           std::abs(glm::dot(b.halfEdge[2], axis));
}

// Returns true when the axis separates the boxes. Near-zero axes (parallel edges, flat boxes)
// are skipped: they prove nothing.
bool Separates(const WorldBox& a, const WorldBox& b, glm::vec3 axis, float scale2) {
    const float len2 = glm::dot(axis, axis);
    if (len2 <= 1e-10f * scale2) return false;
    axis /= std::sqrt(len2);
    const float d = std::abs(glm::dot(b.center - a.center, axis));
    return d > Radius(a, axis) + Radius(b, axis);
}

}  // namespace

bool BoxesOverlap(const WorldBox& a, const WorldBox& b) {
    // World axes first: they are the bounds test and always valid, even for degenerate boxes.
    for (int i = 0; i < 3; ++i) {
        glm::vec3 axis(0.0f);
        axis[i] = 1.0f;
        if (Separates(a, b, axis, 0.0f)) return false;
    }
    float la = 0.0f, lb = 0.0f;
    for (int i = 0; i < 3; ++i) {
        la = std::max(la, glm::dot(a.halfEdge[i], a.halfEdge[i]));
        lb = std::max(lb, glm::dot(b.halfEdge[i], b.halfEdge[i]));
    }
    // Face normals of each box (for sheared boxes these differ from the edge directions).
    for (const WorldBox* box : {&a, &b}) {
        const float s = box == &a ? la * la : lb * lb;
        for (int i = 0; i < 3; ++i)
            if (Separates(a, b, glm::cross(box->halfEdge[(i + 1) % 3], box->halfEdge[(i + 2) % 3]),
                          s))
                return false;
    }
    // Edge against edge.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (Separates(a, b, glm::cross(a.halfEdge[i], b.halfEdge[j]), la * lb)) return false;
    return true;
}

void LinkPhysics() {}

ZV_REGISTER(BoxCollider, ZV_FIELD(center) ZV_FIELD(size) ZV_FIELD(isTrigger))

}  // namespace zv

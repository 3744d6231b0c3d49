#pragma once
// Internal: the registry of colliders taking part in queries, shared by ray casts and the
// contact system. Not for app code.
#include <vector>

namespace zv {

class BoxCollider;
class PhysicsSystem;

namespace physics_detail {

std::vector<BoxCollider*>& Colliders();
void Add(BoxCollider* c);
void Remove(BoxCollider* c);
// The contact system told about removals (one at a time; none when no system runs).
void SetContactSystem(PhysicsSystem* system);
PhysicsSystem* ContactSystem();

}  // namespace physics_detail
}  // namespace zv

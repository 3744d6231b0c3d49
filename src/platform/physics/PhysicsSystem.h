#pragma once
// Trigger contacts. Each PreUpdate the system finds which enabled trigger colliders overlap
// which other enabled colliders (broad phase on world bounds, then an exact box test) and
// compares with the previous frame: new pairs give OnTriggerEnter, vanished pairs
// OnTriggerExit, to the enabled components of both nodes (the trigger's first), each told
// about the other node. Contacts are per pair of colliders.
//
// A collider that leaves the world while touching (disabled, its node deactivated or
// destroyed) ends its contacts at once, inside that call: the components of both nodes that
// are still enabled get OnTriggerExit. When a scene unloads, the contacts of its nodes are
// dropped silently. Colliders on the same node never touch each other, nor do colliders on
// layers set apart with Physics::IgnoreLayerCollision.
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"

namespace zv {

class PhysicsSystem : public System {
  public:
    // Joins the engine's frame; leaves it when destroyed.
    explicit PhysicsSystem(Engine& engine);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    void BeginFrame() override;
    void PreUpdate() override;
    void SceneUnloading(Scene& scene) override;

    // Runs the contact pass now (PreUpdate does this every frame).
    void UpdateContacts();
    std::size_t ContactCount() const { return contacts_.size(); }
    bool Touching(const BoxCollider& a, const BoxCollider& b) const;

    // Called by the collider registry. Without notify the contacts end silently (a collider
    // freed without being disabled first: its neighbours may be half torn down too).
    void ColliderRemoved(BoxCollider& collider, bool notify = true);

  private:
    using Pair = std::pair<BoxCollider*, BoxCollider*>;  // ordered by address
    static Pair MakePair(BoxCollider* a, BoxCollider* b);
    void FindOverlaps(std::vector<Pair>& out);
    // Delivers while the pair stays in contact (enter) or is absent (exit).
    void Deliver(const Pair& p, bool enter, Node& a, Node& b);

    Engine* engine_;
    std::set<Pair> contacts_;
    Scene* unloading_ = nullptr;
    // Scratch, kept to avoid allocations per frame.
    struct Entry {
        BoxCollider* collider;
        Node* node;
        bool trigger;
        Aabb box;
        WorldBox world;
    };
    std::vector<Entry> entries_;
    struct Span {
        float min, max;
        std::uint32_t index;
    };
    std::vector<Span> sweep_;
    std::vector<Pair> found_;
};

}  // namespace zv

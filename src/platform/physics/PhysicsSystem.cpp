/*
 * Keeps the set of collider pairs in trigger contact and tells components when a pair starts or
 * stops touching. Each pass builds a sorted list of overlapping pairs, compares it with the stored
 * set, and delivers exits before enters. Removal of a collider takes a second path that ends its
 * pairs immediately, even in the middle of a pass. Callbacks can therefore change the stored set
 * while it is being worked on, so the loops run over copies and check the set again before acting.
 */
#include "platform/physics/PhysicsSystem.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"

namespace zv {

PhysicsSystem::PhysicsSystem(Engine& engine) : engine_(&engine) {
    if (physics_detail::ContactSystem())
        Log::Warning("PhysicsSystem: a second contact system replaces the first");
    physics_detail::SetContactSystem(this);
    engine.AddSystem(this);
}

PhysicsSystem::~PhysicsSystem() {
    // A system that was already replaced must not clear the pointer, or the newer one would stop
    // hearing of removals.
    if (physics_detail::ContactSystem() == this) physics_detail::SetContactSystem(nullptr);
    // The engine may be gone already (it does not own its systems).
    if (Engine::Exists() && &Engine::Get() == engine_) engine_->RemoveSystem(this);
}

// Ordering by address gives a pair one key, whichever way round its colliders are passed.
PhysicsSystem::Pair PhysicsSystem::MakePair(BoxCollider* a, BoxCollider* b) {
    return a < b ? Pair{a, b} : Pair{b, a};
}

bool PhysicsSystem::Touching(const BoxCollider& a, const BoxCollider& b) const {
    return contacts_.count(MakePair(const_cast<BoxCollider*>(&a), const_cast<BoxCollider*>(&b))) !=
           0;
}

void PhysicsSystem::BeginFrame() {
    // The scene noted by SceneUnloading stays set until here, so removals in between end its
    // contacts without callbacks.
    unloading_ = nullptr;
}

void PhysicsSystem::PreUpdate() {
    UpdateContacts();
}

void PhysicsSystem::SceneUnloading(Scene& scene) {
    unloading_ = &scene;
}

void PhysicsSystem::FindOverlaps(std::vector<Pair>& out) {
    out.clear();
    entries_.clear();
    sweep_.clear();
    for (BoxCollider* c : Physics::Colliders()) {
        if (!c->IsActiveAndEnabled()) continue;
        const WorldBox w = c->ComputeWorldBox();
        entries_.push_back({c, c->GetNode(), c->isTrigger, BoundsOf(w), w});
    }
    // Sweep along the axis where the boxes spread most: only boxes whose ranges overlap on it
    // go on to the exact test.
    glm::vec3 sum(0.0f), sum2(0.0f);
    for (const Entry& e : entries_) {
        const glm::vec3 c = (e.box.min + e.box.max) * 0.5f;
        sum += c;
        sum2 += c * c;
    }
    const float n = static_cast<float>(std::max<std::size_t>(1, entries_.size()));
    // Variance of the box centres per axis, as mean of squares minus square of the mean: centres
    // at 0 and 10 give 50 - 25 = 25. The count is at least 1, so an empty world does not divide by
    // zero.
    const glm::vec3 spread = sum2 / n - (sum / n) * (sum / n);
    const int k =
        spread.x >= spread.y ? (spread.x >= spread.z ? 0 : 2) : (spread.y >= spread.z ? 1 : 2);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        sweep_.push_back(
            {entries_[i].box.min[k], entries_[i].box.max[k], static_cast<std::uint32_t>(i)});
    std::sort(sweep_.begin(), sweep_.end(),
              [](const Span& a, const Span& b) { return a.min < b.min; });
    for (std::size_t i = 0; i < sweep_.size(); ++i) {
        const Span& si = sweep_[i];
        // Spans are sorted by min, so the first one starting beyond si.max ends the search. With
        // 0..2, 1..3 and 5..6, the first is paired only with the second.
        for (std::size_t j = i + 1; j < sweep_.size() && sweep_[j].min <= si.max; ++j) {
            const Entry& a = entries_[si.index];
            const Entry& b = entries_[sweep_[j].index];
            if (!(a.trigger || b.trigger) || a.node == b.node || !a.box.Overlaps(b.box)) continue;
            if (Physics::GetIgnoreLayerCollision(a.node->layer, b.node->layer)) continue;
            if (!BoxesOverlap(a.world, b.world)) continue;
            out.push_back(MakePair(a.collider, b.collider));
        }
    }
    // The set_difference calls in UpdateContacts need this list in the same order as the contacts_
    // set.
    std::sort(out.begin(), out.end());
}

void PhysicsSystem::UpdateContacts() {
    // Replaced by a newer system: it no longer hears of removals, so it must not keep pairs.
    if (physics_detail::ContactSystem() != this) {
        contacts_.clear();
        return;
    }
    FindOverlaps(found_);
    std::vector<Pair> exits;
    std::set_difference(contacts_.begin(), contacts_.end(), found_.begin(), found_.end(),
                        std::back_inserter(exits));
    std::vector<Pair> enters;
    std::set_difference(found_.begin(), found_.end(), contacts_.begin(), contacts_.end(),
                        std::back_inserter(enters));
    // Callbacks may move, disable or destroy colliders; every step re-checks the live state.
    for (const Pair& p : exits) {
        // An earlier callback may have removed a collider and ended this pair already; erase
        // compares only addresses, so this check comes before p's colliders are touched.
        if (contacts_.erase(p) == 0) continue;
        Deliver(p, false, p.first->node(), p.second->node());
    }
    for (const Pair& p : enters) {
        if (!p.first->InWorld() || !p.second->InWorld()) continue;
        // Inserted before delivery because Deliver stops an enter whose pair is not in the set,
        // and because a callback that disables a collider must find the pair here to end it.
        contacts_.insert(p);
        Deliver(p, true, p.first->node(), p.second->node());
    }
}

void PhysicsSystem::ColliderRemoved(BoxCollider& collider, bool notify) {
    // Pairs are collected first since the callbacks below can change contacts_ during the loop.
    std::vector<Pair> gone;
    for (const Pair& p : contacts_)
        if (p.first == &collider || p.second == &collider) gone.push_back(p);
    for (const Pair& p : gone) {
        // The pair is erased even when notify is false; only the callbacks are skipped.
        if (contacts_.erase(p) == 0 || !notify) continue;
        Node* a = p.first->GetNode();
        Node* b = p.second->GetNode();
        if (!a || !b) continue;
        if (unloading_ && (a->OwnerScene() == unloading_ || b->OwnerScene() == unloading_))
            continue;
        Deliver(p, false, *a, *b);
    }
}

void PhysicsSystem::Deliver(const Pair& p, bool enter, Node& a, Node& b) {
    // The trigger's node hears first.
    Node* first = &a;
    Node* second = &b;
    // If both colliders are triggers, the address order of the pair decides who hears first.
    if (!p.first->isTrigger && p.second->isTrigger) std::swap(first, second);
    std::vector<Component*> comps;
    for (auto [self, other] : {std::pair{first, second}, std::pair{second, first}}) {
        comps.clear();
        // A snapshot, so a callback that adds or removes components does not disturb the loop;
        // ones added meanwhile are not told of this event.
        for (auto& c : self->Components()) comps.push_back(c.get());
        for (Component* c : comps) {
            // Only enters are checked, as an exit's pair has already been erased by the caller.
            if (enter && contacts_.count(p) == 0) return;  // ended inside an earlier callback
            if (!self->IsAlive() || !other->IsAlive()) return;
            if (!c->IsAlive() || !c->enableNotified_ || !c->IsActiveAndEnabled()) continue;
            if (enter)
                c->OnTriggerEnter(*other);
            else
                c->OnTriggerExit(*other);
        }
    }
}

}  // namespace zv

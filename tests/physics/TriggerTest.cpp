/*
 * Runs boxes against a PhysicsSystem and checks which trigger contacts it reports, when, and to
 * which nodes. Box() builds the nodes, a frame brings the contacts up to date, and the components
 * append what they hear to the shared Calls() list, which the tests clear before the part they
 * want to examine. Frames find new contacts, while a collider that leaves the world ends its
 * contacts at once, without waiting for a frame. The last two tests use random boxes: one compares
 * the reported pairs with a check of each pair, the other compares the overlap test itself with
 * sampled points.
 */
#include <algorithm>
#include <random>
#include <set>

#include <glm/geometric.hpp>

#include "EngineFixture.h"
#include "platform/core/Registry.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"

namespace {

// Writes "<node> enter|exit <other>" for every trigger callback.
class ContactLog : public zv::Component {
    ZV_COMPONENT(ContactLog)
  public:
    // node() is the listener and other the node it met, so one contact yields two lines when both
    // nodes carry a ContactLog.
    void OnTriggerEnter(zv::Node& other) override {
        Calls().push_back(node().name + " enter " + other.name);
    }
    void OnTriggerExit(zv::Node& other) override {
        Calls().push_back(node().name + " exit " + other.name);
    }
};

class TriggerTest : public EngineTest {
  protected:
    // The physics system is built on engine(), so the base fixture has to be set up first.
    void SetUp() override {
        EngineTest::SetUp();
        zv::LinkPhysics();
        EmptyScene();
        physics_ = std::make_unique<zv::PhysicsSystem>(engine());
    }
    void TearDown() override {
        // Dropped before the base fixture is torn down, because the system was built on its
        // engine.
        physics_.reset();
        EngineTest::TearDown();
    }
    // The collider keeps its default size, and the distances in these tests rely on that being a
    // unit cube: two unturned boxes touch while their centres are at most 1 apart on each axis.
    // Pass log = false when another component has to be added ahead of ContactLog, or when
    // callbacks are of no interest.
    zv::BoxCollider* Box(const char* name, glm::vec3 pos, bool trigger, bool log = true) {
        zv::Node* n = engine().CreateNode(name);
        n->SetLocalPosition(pos);
        auto* c = n->AddComponent<zv::BoxCollider>();
        c->isTrigger = trigger;
        if (log) n->AddComponent<ContactLog>();
        return c;
    }
    // Moves the node in steps, one frame each, and returns the callbacks seen.
    std::vector<std::string> Slide(zv::Node& n, glm::vec3 step, int frames) {
        // Drops what earlier frames logged, so the result covers these frames only. A zero step
        // simply runs frames with the node at rest.
        Calls().clear();
        for (int i = 0; i < frames; ++i) {
            n.SetLocalPosition(n.LocalPosition() + step);
            engine().RunFrame();
        }
        return Calls();
    }
    std::unique_ptr<zv::PhysicsSystem> physics_;
};

using Lines = std::vector<std::string>;

TEST_F(TriggerTest, BoxMovedThroughTwoZonesEntersAndLeavesEachInTurn) {
    Box("Zone1", {0, 0, 0}, true);
    Box("Zone2", {3, 0, 0}, true);
    zv::BoxCollider* piece = Box("Piece", {-2, 0, 0}, false);

    // Steps of 0.25 from x = -2: touching Zone1 (|dx| <= 1) from x = -1 to 1, Zone2 from 2 to 4.
    Calls().clear();
    engine().RunFrame();
    EXPECT_TRUE(Calls().empty());
    // Touching faces count as contact, so the enter comes at exactly x = -1 and the exit one step
    // after the last touching position: 1 + 0.25 = 1.25, and likewise 4 + 0.25 = 4.25. The
    // trigger's node is the first of each pair to hear.
    std::vector<std::pair<float, Lines>> expected = {
        {-1.0f, {"Zone1 enter Piece", "Piece enter Zone1"}},
        {1.25f, {"Zone1 exit Piece", "Piece exit Zone1"}},
        {2.0f, {"Zone2 enter Piece", "Piece enter Zone2"}},
        {4.25f, {"Zone2 exit Piece", "Piece exit Zone2"}},
    };
    std::size_t next = 0;
    // Multiples of 0.25 are exact in a float, so the loop lands on the listed positions without
    // drift.
    for (float x = -1.75f; x <= 5.0f; x += 0.25f) {
        piece->node().SetLocalPosition({x, 0, 0});
        Calls().clear();
        engine().RunFrame();
        // next moves on only when a listed position is reached; a callback at another x falls into
        // the else branch and fails there.
        if (next < expected.size() && std::abs(x - expected[next].first) < 1e-3f) {
            EXPECT_EQ(Calls(), expected[next].second) << "x = " << x;
            ++next;
        } else {
            // The message is built only on failure, when the list has at least one line for
            // front() to return.
            EXPECT_TRUE(Calls().empty()) << "x = " << x << ": " << Calls().front();
        }
    }
    // Without this, a listed position that the loop never reached would go unnoticed.
    EXPECT_EQ(next, expected.size());
    EXPECT_EQ(physics_->ContactCount(), 0u);
}

TEST_F(TriggerTest, OverlappingBoundsAreNotContactUntilTheBoxesMeet) {
    // A diamond (turned 45 degrees about z): its bounds reach the piece's corner before it does.
    zv::BoxCollider* zone = Box("Zone", {0, 0, 0}, true);
    zone->node().SetLocalEuler({0, 0, 45});
    zv::BoxCollider* piece = Box("Piece", {0.95f, 0.95f, 0}, false);
    // The turned unit box reaches 0.707 along x and y, and the piece's near corner is at 0.95 -
    // 0.5 = 0.45, so the bounds overlap. The diamond itself ends where x + y = 0.707, and the
    // corner has 0.45 + 0.45 = 0.9, so the boxes are still apart.
    ASSERT_TRUE(zone->ComputeWorldAabb().Overlaps(piece->ComputeWorldAabb()));
    EXPECT_TRUE(Slide(piece->node(), {0, 0, 0}, 2).empty());
    // Now the centre is at 0.8 and the corner at 0.3, 0.3: 0.6 is less than 0.707, so the boxes
    // meet.
    EXPECT_EQ(Slide(piece->node(), {-0.15f, -0.15f, 0}, 1),
              (Lines{"Zone enter Piece", "Piece enter Zone"}));
}

TEST_F(TriggerTest, OnlyTriggersMakeContactsAndNeverWithTheirOwnNode) {
    Box("Wall", {0, 0, 0}, false);
    // Wall and Rock overlap from the start, but both of these colliders are solid, so they make no
    // contact with each other.
    zv::BoxCollider* rock = Box("Rock", {0.5f, 0, 0}, false);
    rock->node().AddComponent<zv::BoxCollider>()->isTrigger = true;  // a trigger on the same node
    // The trigger's node hears first.
    EXPECT_EQ(Slide(rock->node(), {0, 0, 0}, 1), (Lines{"Rock enter Wall", "Wall enter Rock"}));
    // Only the rock's trigger against the wall counts. The rock's own two colliders overlap fully
    // and still make none.
    EXPECT_EQ(physics_->ContactCount(), 1u);
    // Contacts are per pair of colliders: the zone touches the wall and both of the rock's.
    Box("Zone", {0, 0, 0.5f}, true);
    Calls().clear();
    engine().RunFrame();
    // The earlier contact plus three for the zone: with the wall, the rock's solid box and the
    // rock's trigger.
    EXPECT_EQ(physics_->ContactCount(), 4u);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Zone enter Rock"), 2);

    // Layers set apart stop touching (and say so); the rest carry on.
    engine().FindActive("Zone")->layer = 5;
    rock->node().layer = 6;
    // Set as (6, 5) and asked as (5, 6): the order of the two layers does not matter.
    zv::Physics::IgnoreLayerCollision(6, 5);
    EXPECT_TRUE(zv::Physics::GetIgnoreLayerCollision(5, 6));
    Calls().clear();
    engine().RunFrame();
    // The ignored pairs are set through static calls and are not tied to this fixture, so they are
    // cleared before they can reach another test. No frame runs after this, so the counts below
    // still show the layers apart.
    zv::Physics::ResetLayerCollisions();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Zone exit Rock"), 2);
    // Left are the wall's contacts with the zone and with the rock's trigger.
    EXPECT_EQ(physics_->ContactCount(), 2u);
}

TEST_F(TriggerTest, ColliderLeavingTheWorldWhileInsideEndsTheContactAtOnce) {
    enum class How { DisableCollider, DeactivateNode, DestroyNow, DestroyLater };
    for (How how :
         {How::DisableCollider, How::DeactivateNode, How::DestroyNow, How::DestroyLater}) {
        SCOPED_TRACE(static_cast<int>(how));
        // Each way of leaving starts from a fresh scene, so nothing from the previous pass can
        // touch the new boxes.
        EmptyScene();
        zv::BoxCollider* zone = Box("Zone", {0, 0, 0}, true);
        zv::BoxCollider* piece = Box("Piece", {0.2f, 0, 0}, false);
        engine().RunFrame();
        ASSERT_TRUE(physics_->Touching(*zone, *piece));
        Calls().clear();
        switch (how) {
            case How::DisableCollider:
                // No frame runs between this call and the check: the exit is delivered from inside
                // SetEnabled.
                piece->SetEnabled(false);
                // The piece's node stays active, so its components hear too.
                EXPECT_EQ(Calls(), (Lines{"Zone exit Piece", "Piece exit Zone"}));
                break;
            case How::DeactivateNode:
                piece->node().SetActive(false);
                // A deactivated node's components are not called, so only the zone's side is
                // heard.
                EXPECT_EQ(Calls(), (Lines{"Zone exit Piece"}));
                break;
            case How::DestroyNow:
                engine().DestroyNow(piece->GetNode());
                // Only the first line is checked, which leaves open whether the dying node hears
                // anything itself.
                EXPECT_EQ(Calls().front(), "Zone exit Piece");
                break;
            case How::DestroyLater:
                engine().Destroy(piece->GetNode());
                // Destroy only marks the node, so the contact lives on until the frame below ends.
                EXPECT_TRUE(Calls().empty());
                engine().RunFrame();  // gone at the end of the frame
                EXPECT_EQ(Calls().front(), "Zone exit Piece");
                break;
        }
        EXPECT_EQ(physics_->ContactCount(), 0u);
        // The exit must not be repeated by later frames.
        Calls().clear();
        engine().RunFrames(2);
        EXPECT_TRUE(Calls().empty());
        // Only here does the piece still exist in an active node. Enabling it again counts as a
        // new contact, found by the next frame.
        if (how == How::DisableCollider) {
            piece->SetEnabled(true);
            engine().RunFrame();
            EXPECT_EQ(Calls(), (Lines{"Zone enter Piece", "Piece enter Zone"}));
        }
    }
}

// Disables its own collider on entering: the contact ends inside the enter callback.
class DisableOnEnter : public zv::Component {
    ZV_COMPONENT(DisableOnEnter)
  public:
    void OnTriggerEnter(zv::Node& other) override {
        Calls().push_back("disabling");
        // The exit callbacks run inside this call, before OnTriggerEnter returns, so the system
        // has to cope with a contact vanishing while it is announcing it.
        node().GetComponent<zv::BoxCollider>()->SetEnabled(false);
    }
};

TEST_F(TriggerTest, CallbacksThatDisableCollidersStayConsistent) {
    zv::BoxCollider* zone = Box("Zone", {0, 0, 0}, true, false);
    // Added ahead of ContactLog, since the check below expects "disabling" to be the first line.
    zone->node().AddComponent<DisableOnEnter>();
    zone->node().AddComponent<ContactLog>();
    Box("A", {0.3f, 0, 0}, false);
    Box("B", {-0.3f, 0, 0}, false);
    engine().RunFrame();
    // The first contact's enter disables the zone: that contact exits, the second never enters.
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "disabling");
    // Only the number of remaining lines is checked, so it does not matter whether A or B was met
    // first.
    std::multiset<std::string> rest(Calls().begin() + 1, Calls().end());
    EXPECT_EQ(rest.size(), 2u);
    EXPECT_EQ(physics_->ContactCount(), 0u);
    Calls().clear();
    engine().RunFrames(2);
    EXPECT_TRUE(Calls().empty());
}

// Swallows whatever enters: destroys it inside the callback.
class DestroyOnEnter : public zv::Component {
    ZV_COMPONENT(DestroyOnEnter)
  public:
    void OnTriggerEnter(zv::Node& other) override {
        // The name is logged first, because other is gone after the next call.
        Calls().push_back("eat " + other.name);
        zv::DestroyNow(&other);
    }
};

TEST_F(TriggerTest, CallbacksThatDestroyTheOtherNodeStayConsistent) {
    zv::BoxCollider* zone = Box("Zone", {0, 0, 0}, true, false);
    zone->node().AddComponent<DestroyOnEnter>();
    zone->node().AddComponent<ContactLog>();
    Box("A", {0.3f, 0, 0}, false);
    Box("B", {-0.3f, 0, 0}, false);
    // C is a trigger too, so it also overlaps A and B as contacts of its own. Destroying any of
    // the three therefore ends contacts other than the one being announced.
    Box("C", {0, 0.3f, 0}, true);
    engine().RunFrame();
    // Counts lines that start with "eat ", ignoring what the ContactLogs add. Three means each
    // node was swallowed exactly once.
    EXPECT_EQ(std::count_if(Calls().begin(), Calls().end(),
                            [](const std::string& l) { return l.rfind("eat ", 0) == 0; }),
              3);
    EXPECT_EQ(physics_->ContactCount(), 0u);
    // Only the zone's collider is left.
    EXPECT_EQ(zv::Physics::Colliders().size(), 1u);
    engine().RunFrames(2);
}

TEST_F(TriggerTest, SceneUnloadDropsContactsSilently) {
    Box("Zone", {0, 0, 0}, true);
    Box("Piece", {0.2f, 0, 0}, false);
    engine().RunFrame();
    EXPECT_EQ(physics_->ContactCount(), 1u);
    Calls().clear();
    // Destroying one node tells its partner, but unloading the whole scene must log nothing.
    EmptyScene();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(physics_->ContactCount(), 0u);
    engine().RunFrame();
    EXPECT_TRUE(zv::Physics::Colliders().empty());
}

TEST_F(TriggerTest, SweepFindsExactlyTheOverlappingPairs) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-10.0f, 10.0f), ang(0.0f, 360.0f), sc(0.3f, 2.5f);
    std::vector<zv::BoxCollider*> all;
    for (int i = 0; i < 300; ++i) {
        // The boxes fill a long field, 20 units along x but only 6 along y and z, so there are
        // plenty of overlaps. Every third box is a trigger, 100 of the 300.
        zv::BoxCollider* c = Box(("B" + std::to_string(i)).c_str(),
                                 {pos(rng), pos(rng) * 0.3f, pos(rng) * 0.3f}, i % 3 == 0, false);
        c->node().SetLocalEuler({ang(rng), ang(rng), ang(rng)});
        c->node().SetLocalScale({sc(rng), sc(rng), sc(rng)});
        all.push_back(c);
    }
    engine().RunFrame();
    std::size_t expected = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            // Pairs of two solid boxes never make a contact, which leaves 44850 - 19900 = 24950
            // pairs to compare.
            if (!all[i]->isTrigger && !all[j]->isTrigger) continue;
            const bool overlap =
                zv::BoxesOverlap(all[i]->ComputeWorldBox(), all[j]->ComputeWorldBox());
            expected += overlap;
            EXPECT_EQ(physics_->Touching(*all[i], *all[j]), overlap) << i << " " << j;
        }
    // The loop skips solid pairs, so a contact wrongly made between two of them shows up only in
    // this total.
    EXPECT_EQ(physics_->ContactCount(), expected);
    // Guards against passing with hardly any overlaps to find.
    EXPECT_GT(expected, 20u);
}

TEST(BoxOverlap, SharedPointMeansOverlapEvenWhenSheared) {
    // Random parallelepipeds: whenever a sampled point lies in both, the test must agree.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto randomBox = [&] {
        zv::WorldBox b;
        b.center = glm::vec3(u(rng), u(rng), u(rng)) * 1.5f;
        // The three half edges are drawn independently, so they are in general neither
        // perpendicular nor of equal length.
        for (auto& e : b.halfEdge) e = glm::vec3(u(rng), u(rng), u(rng));
        return b;
    };
    // Expresses the point in units of the half edges. With a half edge of (2, 0, 0) and the others
    // along y and z, a point 1 to the right of the centre gets local.x = 0.5 and is inside along
    // that edge; beyond 1 it is outside.
    auto inside = [](const zv::WorldBox& b, glm::vec3 p) {
        const glm::mat3 m(b.halfEdge[0], b.halfEdge[1], b.halfEdge[2]);
        const glm::vec3 local = glm::inverse(m) * (p - b.center);
        return std::abs(local.x) <= 1 && std::abs(local.y) <= 1 && std::abs(local.z) <= 1;
    };
    int sharedCount = 0, separated = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const zv::WorldBox a = randomBox(), b = randomBox();
        bool shared = false;
        for (int s = 0; s < 400 && !shared; ++s) {
            // Each factor lies between -1 and 1, so the point is in a by construction and only b
            // has to be asked.
            const glm::vec3 p =
                a.center + a.halfEdge[0] * u(rng) + a.halfEdge[1] * u(rng) + a.halfEdge[2] * u(rng);
            shared = inside(b, p);
        }
        const bool overlap = zv::BoxesOverlap(a, b);
        // Works in one direction only: a shared point proves overlap, but finding none in 400
        // samples does not prove the boxes apart.
        if (shared) {
            ++sharedCount;
            EXPECT_TRUE(overlap) << trial;
        }
        separated += !overlap;
        EXPECT_EQ(overlap, zv::BoxesOverlap(b, a)) << trial;
    }
    // Both outcomes have to occur often enough, or the checks above would say little.
    EXPECT_GT(sharedCount, 50);
    EXPECT_GT(separated, 20);
}

}  // namespace

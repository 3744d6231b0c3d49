/*
 * Checks ray casts against box colliders by comparing hits with distances worked out by hand.
 * Every test starts from the fixture's emptied scene, places boxes, mostly through Box, and casts
 * rays built by RayFrom or by a camera. The cases go from plain boxes to transformed and sheared
 * ones, then to colliders switched off, loaded from scene data or cloned, and end with rays
 * through screen points.
 */
#include <cmath>

#include <glm/gtc/epsilon.hpp>

#include "EngineFixture.h"
#include "platform/base/Screen.h"
#include "platform/base/Text.h"
#include "platform/core/Camera.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/SceneManager.h"

namespace {

// Compares each component within eps. A failure is reported at this helper's line, so the printed
// vectors help to find the caller.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(a, b, eps)))
        << zv::ToString(a) << " vs " << zv::ToString(b);
}

// Normalizes dir so that hit distances are world lengths; dir must not be zero.
zv::Ray RayFrom(glm::vec3 origin, glm::vec3 dir) {
    zv::Ray r;
    r.origin = origin;
    r.direction = glm::normalize(dir);
    return r;
}

class RaycastTest : public EngineTest {
  protected:
    // The base set-up runs first and the scene is emptied last. The test that counts colliders
    // depends on starting with none.
    void SetUp() override {
        EngineTest::SetUp();
        zv::LinkPhysics();
        EmptyScene();
    }
    // Leaves centre and size at their defaults. The expected distances rely on a unit cube around
    // the node: at z 5 its front face is at 4.5. The layer is an index, not a mask.
    zv::BoxCollider* Box(const char* name, glm::vec3 pos, int layer = 0) {
        zv::Node* n = engine().CreateNode(name);
        n->SetLocalPosition(pos);
        n->layer = layer;
        return n->AddComponent<zv::BoxCollider>();
    }
};

// The front faces stand at 4.5, 9.5 and 14.5 on one line, so the name that comes back tells which
// filter applied.
TEST_F(RaycastTest, NearestHitWithinDistanceAndMask) {
    zv::BoxCollider* a = Box("A", {0, 0, 5}, 1);
    Box("B", {0, 0, 10}, 2);
    Box("C", {0, 0, 15}, 3);
    const zv::Ray ray = RayFrom({0, 0, 0}, {0, 0, 1});

    auto hit = zv::Physics::Raycast(ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node->name, "A");
    EXPECT_EQ(hit->collider, a);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-5f);
    ExpectNear(hit->point, {0, 0, 4.5f});
    ExpectNear(hit->normal, {0, 0, -1});

    // Three misses: the range ends before 4.5, the ray points away, and the ray passes at x 2
    // where the boxes reach only 0.5.
    EXPECT_FALSE(zv::Physics::Raycast(ray, 4.0f));
    EXPECT_FALSE(zv::Physics::Raycast(RayFrom({0, 0, 0}, {0, 0, -1})));
    EXPECT_FALSE(zv::Physics::Raycast(RayFrom({2, 0, 0}, {0, 0, 1})));

    struct Case {
        int mask;
        const char* expected;
    } cases[] = {{zv::LayerBit(2) | zv::LayerBit(3), "B"}, {zv::LayerBit(3), "C"}, {1 << 4, ""}};
    // The masks leave out A, then A and B, then every box; an empty name stands for no hit.
    for (const Case& c : cases) {
        auto h = zv::Physics::Raycast(ray, zv::Physics::kInfinity, c.mask);
        EXPECT_EQ(h ? h->node->name : std::string(), c.expected) << c.mask;
    }

    // Triggers are hit by default, skipped on request.
    a->isTrigger = true;
    EXPECT_EQ(zv::Physics::Raycast(ray)->node->name, "A");
    EXPECT_EQ(
        zv::Physics::Raycast(ray, zv::Physics::kInfinity, zv::kAllLayers, zv::TriggerQuery::Ignore)
            ->node->name,
        "B");

    // A is still a trigger here, so a count of 3 also shows that triggers are included by default.
    // Hits come nearest first.
    auto all = zv::Physics::RaycastAll(ray);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].node->name, "A");
    EXPECT_EQ(all[2].node->name, "C");
}

// The ray starts at the centre of Around. Its far side at 0.5 must not be reported, or it would
// win over Ahead at 4.5.
TEST_F(RaycastTest, RayFromInsideABoxDoesNotHitIt) {
    Box("Around", {0, 0, 0});
    Box("Ahead", {0, 0, 5});
    auto hit = zv::Physics::Raycast(RayFrom({0, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node->name, "Ahead");
}

TEST_F(RaycastTest, RotatedScaledAndOffsetBoxes) {
    // Scaled 4 along its own x, then turned a quarter about y: long along world z.
    zv::BoxCollider* c = Box("Long", {0, 0, 10});
    c->node().SetLocalScale({4, 1, 1});
    c->node().SetLocalEuler({0, 90, 0});
    auto hit = zv::Physics::Raycast(RayFrom({0, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(hit);
    // The half length along z is now 2, so the near end is at 10 - 2 = 8.
    EXPECT_NEAR(hit->distance, 8.0f, 1e-4f);
    ExpectNear(hit->normal, {0, 0, -1});
    // This ray and the one at 12.2 bracket the far end at z 12. The side face is at x -0.5, which
    // is 4.5 from the start.
    hit = zv::Physics::Raycast(RayFrom({-5, 0, 11.8f}, {1, 0, 0}));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-4f);
    ExpectNear(hit->normal, {-1, 0, 0});
    EXPECT_FALSE(zv::Physics::Raycast(RayFrom({-5, 0, 12.2f}, {1, 0, 0})));

    // A unit cube turned 45 degrees shows an edge to the ray.
    c->node().SetLocalScale({1, 1, 1});
    c->node().SetLocalEuler({0, 45, 0});
    hit = zv::Physics::Raycast(RayFrom({0, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(hit);
    // Half the diagonal of the unit square is about 0.707, so the edge is at 9.293. The normal
    // isn't checked, as two faces meet there.
    EXPECT_NEAR(hit->distance, 10.0f - std::sqrt(0.5f), 1e-4f);

    // Centre and size are local: scaled with the node.
    c->node().SetLocalEuler({0, 0, 0});
    c->node().SetLocalScale({2, 2, 2});
    c->center = {0, 0, 2};
    c->size = {1, 1, 1};
    hit = zv::Physics::Raycast(RayFrom({0, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(hit);
    // The centre offset 2 doubles to 4, putting the middle at z 14; the half size doubles to 1, so
    // the front is at 13.
    EXPECT_NEAR(hit->distance, 13.0f, 1e-4f);
}

// Checks properties of the hit instead of distances worked out by hand: the point is on the
// surface, and the normal is square to the face and turned towards the ray.
TEST_F(RaycastTest, ShearedBoxHitLiesOnItsSurfaceWithAPerpendicularNormal) {
    // A rotated child under a non-uniformly scaled parent is a parallelepiped.
    zv::Node* parent = engine().CreateNode("Parent");
    parent->SetLocalScale({3, 1, 1});
    parent->SetLocalPosition({0, 0, 10});
    zv::Node* child = engine().CreateNode("Child", parent);
    child->SetLocalEuler({0, 30, 0});
    auto* c = child->AddComponent<zv::BoxCollider>();
    c->size = {1, 1, 2};
    for (glm::vec3 from : {glm::vec3(0, 0, 0), glm::vec3(-6, 0.2f, 10), glm::vec3(4, -0.3f, 16)}) {
        // The target lies inside the box, within half sizes 0.5, 0.5 and 1, so each ray has to
        // hit. The starts lie in front, to one side and behind.
        const glm::vec3 target = child->TransformPoint({0.1f, 0.1f, 0.2f});
        auto hit = zv::Physics::Raycast(RayFrom(from, target - from));
        ASSERT_TRUE(hit) << zv::ToString(from);
        const glm::vec3 local = child->InverseTransformPoint(hit->point);
        // Dividing by the half size puts the surface where the largest component is 1; less is
        // inside, more is outside. The largest one also names the face.
        const glm::vec3 rel = glm::abs(local) / (c->size * 0.5f);
        const float onFace = std::max({rel.x, rel.y, rel.z});
        EXPECT_NEAR(onFace, 1.0f, 1e-3f) << zv::ToString(local);
        // The normal is perpendicular to both edges of the face that was hit.
        int face = rel.x > rel.y ? (rel.x > rel.z ? 0 : 2) : (rel.y > rel.z ? 1 : 2);
        for (int e = 0; e < 3; ++e) {
            if (e == face) continue;
            glm::vec3 axis(0.0f);
            axis[e] = 1.0f;
            // Subtracting the transformed origin cancels the translation and leaves the edge's
            // world direction. Under shear, a normal transformed like a point's offset would
            // generally fail this.
            const glm::vec3 edge = child->TransformPoint(axis) - child->TransformPoint({0, 0, 0});
            EXPECT_NEAR(glm::dot(glm::normalize(edge), hit->normal), 0.0f, 1e-4f);
        }
        // Being perpendicular leaves the sign open; this makes the normal face the ray's start.
        EXPECT_LT(glm::dot(hit->normal, target - from), 0.0f);
    }
}

// Near is brought back after each switch, so every step is tested by itself and not masked by the
// one before.
TEST_F(RaycastTest, DisabledDestroyedAndInactiveCollidersAreIgnored) {
    zv::BoxCollider* near = Box("Near", {0, 0, 5});
    Box("Far", {0, 0, 10});
    const zv::Ray ray = RayFrom({0, 0, 0}, {0, 0, 1});
    auto first = [&] {
        auto h = zv::Physics::Raycast(ray);
        return h ? h->node->name : std::string();
    };
    near->SetEnabled(false);
    EXPECT_EQ(first(), "Far");
    near->SetEnabled(true);
    EXPECT_EQ(first(), "Near");
    near->node().SetActive(false);
    EXPECT_EQ(first(), "Far");
    near->node().SetActive(true);
    EXPECT_EQ(first(), "Near");
    // Inactive through a parent.
    zv::Node* holder = engine().CreateNode("Holder");
    near->node().SetParent(holder);
    holder->SetActive(false);
    EXPECT_EQ(first(), "Far");
    holder->SetActive(true);
    EXPECT_EQ(first(), "Near");
    // Near goes with its parent, so the near pointer must not be used from here on. The first
    // check comes before any frame has run, the second after one.
    engine().DestroyNow(holder);
    EXPECT_EQ(first(), "Far");
    engine().RunFrame();
    EXPECT_EQ(first(), "Far");
    // Only Far is left: the destroyed collider is gone from the list, not merely skipped by the
    // cast.
    EXPECT_EQ(zv::Physics::Colliders().size(), 1u);
}

TEST_F(RaycastTest, ColliderFromSceneDataAndTemplateCopies) {
    ASSERT_TRUE(engine().Scenes().LoadFromText("Data", R"({"nodes": [
        {"name": "Zone", "layer": 8, "position": [0, 0, 10], "components": [
            {"type": "BoxCollider", "center": [0, 1, 0], "size": [2, 3, 4], "isTrigger": true}]}
    ]})"));
    zv::Node* zone = engine().FindActive("Zone");
    ASSERT_TRUE(zone);
    auto* c = zone->GetComponent<zv::BoxCollider>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size, glm::vec3(2, 3, 4));
    EXPECT_TRUE(c->isTrigger);
    // The box centre is at (0, 1, 10) with half depth 2, so the front is at z 8. The mask also
    // confirms that the layer was loaded.
    auto hit = zv::Physics::Raycast(RayFrom({0, 1, 0}, {0, 0, 1}), 100, zv::LayerBit(8));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 8.0f, 1e-4f);

    zv::Node* copy = engine().Clone(zone);
    // The copy's front is at z 1, ahead of the original's 8. Its box spans y 0.5 to 3.5, so the
    // ray at y 1 still meets it.
    copy->SetLocalPosition({0, 1, 3});
    EXPECT_EQ(zv::Physics::Raycast(RayFrom({0, 1, 0}, {0, 0, 1}))->node, copy);
}

TEST_F(RaycastTest, RayThroughTheScreenCentreHitsTheBoxInFront) {
    // Fixes the size so that (400, 300) is the exact centre.
    zv::Screen::SetSize(800, 600);
    zv::Node* camNode = engine().CreateNode("Camera");
    camNode->SetLocalPosition({0, 2, -10});
    camNode->AddComponent<zv::Camera>();
    zv::Node* box = engine().CreateNode("Box");
    box->SetLocalPosition({0, 2, 0});
    box->AddComponent<zv::BoxCollider>();

    zv::Camera* cam = zv::Camera::Main();
    ASSERT_TRUE(cam);
    auto hit = zv::Physics::Raycast(cam->ScreenPointToRay({400, 300}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, box);
    // The front face is 9.5 from the camera, but the ray starts on the near plane, so nearClip
    // comes off.
    EXPECT_NEAR(hit->distance, 9.5f - cam->nearClip, 1e-3f);
    EXPECT_FALSE(zv::Physics::Raycast(cam->ScreenPointToRay({20, 20})));

    // Where the box shows on screen is where a ray finds it.
    box->SetLocalPosition({3, 0, 5});
    // The box is now off centre in both directions, so an axis mirrored in only one of the two
    // conversions would send the ray past it.
    const glm::vec3 screen = cam->WorldToScreenPoint(box->WorldPosition());
    hit = zv::Physics::Raycast(cam->ScreenPointToRay({screen.x, screen.y}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, box);
}

}  // namespace

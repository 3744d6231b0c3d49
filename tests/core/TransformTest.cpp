/*
 * Checks three parts of the engine core: conversion between Euler angles in degrees and
 * quaternions, moving a node to another parent, and shuffling. The rotation test goes there and
 * back first, then pins the direction of a turn on known vectors. In the reparenting test the
 * order matters, as each SetParent starts from the state the last one left.
 */
#include <glm/gtc/epsilon.hpp>

#include "EngineFixture.h"
#include "platform/base/Text.h"
#include "platform/core/Random.h"

namespace {
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(a, b, eps)))
        << zv::ToString(a) << " vs " << zv::ToString(b);
}
}  // namespace

TEST_F(EngineTest, EulerAnglesRoundTripAndFollowTheEngineAxes) {
    for (glm::vec3 e : {glm::vec3(-90, 180, 0), glm::vec3(30, 45, 60), glm::vec3(0, 0, 180),
                        glm::vec3(90, 0, 0)}) {
        const glm::quat q = zv::EulerToQuat(e);
        // The angles that come back need not be the ones put in, so rotations are compared: q and
        // -q turn alike, hence the absolute dot product.
        const glm::quat back = zv::EulerToQuat(zv::QuatToEuler(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5f) << zv::ToString(e);
    }
    // A quarter turn about y takes +x to -z; about x takes +y to +z.
    ExpectNear(zv::EulerToQuat({0, 90, 0}) * glm::vec3(1, 0, 0), {0, 0, -1});
    ExpectNear(zv::EulerToQuat({90, 0, 0}) * glm::vec3(0, 1, 0), {0, 0, 1});
    EXPECT_EQ(zv::ToString(glm::vec3(-90, 180, 0)), "(-90.0, 180.0, 0.0)");
}

TEST_F(EngineTest, ReparentKeepsLocalValuesOrWorldPose) {
    EmptyScene();
    zv::Node* a = engine().CreateNode("A");
    a->SetLocalPosition({5, 0, 0});
    a->SetLocalEuler({0, 90, 0});
    a->SetLocalScale({2, 2, 2});
    zv::Node* b = engine().CreateNode("B");
    b->SetLocalPosition({0, 1, 0});
    zv::Node* n = engine().CreateNode("N", b);
    n->SetLocalPosition({1, 0, 0});
    const glm::vec3 world = n->WorldPosition();

    n->SetParent(a, true);
    ExpectNear(n->WorldPosition(), world);
    // To keep a world scale of 1 under a parent scaled by 2, the local scale has to become 1 / 2.
    ExpectNear(n->LocalScale(), {0.5f, 0.5f, 0.5f});
    ExpectNear(n->LossyScale(), {1, 1, 1});

    n->SetParent(b, false);
    const glm::vec3 local = n->LocalPosition();
    n->SetParent(a, false);
    EXPECT_EQ(n->LocalPosition(), local);
    EXPECT_EQ(n->Parent(), a);
    EXPECT_EQ(n->Path(), "A/N");
}

TEST_F(EngineTest, ShuffleIsAForwardFisherYates) {
    // With a fixed seed every order of three items comes up about equally often.
    zv::Random::Seed(7);
    std::map<std::vector<int>, int> seen;
    for (int i = 0; i < 6000; ++i) {
        std::vector<int> v{1, 2, 3};
        zv::Random::Shuffle(v);
        ++seen[v];
    }
    EXPECT_EQ(seen.size(), 6u);
    // 6000 shuffles over 3! = 6 orders make 1000 each; the standard deviation is about 29, so 150
    // leaves wide room.
    for (auto& [order, count] : seen) EXPECT_NEAR(count, 1000, 150);
    std::vector<int> one{4};
    zv::Random::Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{4});
}

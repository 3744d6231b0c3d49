/*
 * Moves, turns and scales a node with tweens, runs the engine for a set time and checks where the
 * node ends up or that no tween is left.
 */
#include <cmath>

#include "EngineFixture.h"
#include "platform/tween/Tween.h"

TEST_F(EngineTest, TweenReachesTargetWithExponentialEaseOut) {
    EmptyScene();
    zv::Node* n = engine().CreateNode("N");
    n->SetLocalPosition({0, 0, 0});
    zv::Tween::MoveLocal(n, {10, 0, 0}, 1.0);
    zv::Tween::RotateLocal(n, {0, 90, 0}, 0.5);  // runs side by side
    engine().RunFor(0.5);
    // The curve is 1 - 2^(-10t): at t = 0.5 that is 1 - 1/32, so x is 9.6875.
    const float expected = 10.0f * (1.0f - std::pow(2.0f, -5.0f));
    EXPECT_NEAR(n->LocalPosition().x, expected, 1e-3);
    EXPECT_NEAR(n->LocalEuler().y, 90.0f, 1e-4);
    engine().RunFor(0.5);
    // At t = 1 the curve alone gives about 9.99, so exact equality needs the target itself to be
    // stored.
    EXPECT_EQ(n->LocalPosition(), glm::vec3(10, 0, 0));
    EXPECT_EQ(engine().Tweens().Count(), 0u);
}

TEST_F(EngineTest, NewTweenReplacesRunningOneOnTheSameChannel) {
    EmptyScene();
    zv::Node* n = engine().CreateNode("N");
    zv::Tween::MoveLocal(n, {10, 0, 0}, 1.0);
    engine().RunFor(0.3);
    // The first tween would have 0.7 s left and outlast this one, so if it still ran, x would end
    // at 10.
    zv::Tween::MoveLocal(n, {0, 5, 0}, 0.2, zv::Ease::Linear);
    engine().RunFor(1.0);
    EXPECT_EQ(n->LocalPosition(), glm::vec3(0, 5, 0));
}

TEST_F(EngineTest, TweenOnDestroyedNodeEndsQuietly) {
    EmptyScene();
    zv::Node* n = engine().CreateNode("N");
    zv::Tween::ScaleLocal(n, {3, 3, 3}, 1.0);
    engine().DestroyNow(n);
    engine().RunFor(1.0);
    EXPECT_EQ(engine().Tweens().Count(), 0u);
    EXPECT_EQ(zv::Log::ErrorCount(), 0u);
}

/*
 * Runs the particle simulation on the CPU with fixed time steps and checks counts, motion and
 * appearance against values worked out by hand. Ranges are given equal ends wherever a random
 * value would blur the expected result. A test configures the settings, builds the system, calls
 * Play and then steps it; new particles show up during a step, so counts are read after one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/Particles.h"

namespace zv {
namespace {

// One burst at time zero, no steady emission and a fixed lifetime: the whole population is born
// together and dies together. The one-second cycle does not repeat.
ParticleSettings BurstOnly(int count, float lifetime) {
    ParticleSettings s;
    s.rateOverTime = 0.0f;
    s.bursts = {{0.0f, count}};
    s.lifetime = {lifetime, lifetime};
    s.looping = false;
    s.duration = 1.0f;
    return s;
}

void StepFor(ParticleSystem& p, float seconds, float dt = 1.0f / 60.0f) {
    // The small margin absorbs rounding in the summed time. One second in steps of 0.05 should
    // take 20 steps, but a sum ending just below 1.0 would otherwise add a 21st.
    for (float t = 0.0f; t < seconds - 1e-6f; t += dt) p.Step(dt);
}

TEST(Particles, BurstEmitsOnceAndExpiresAfterItsLifetime) {
    ParticleSystem p(BurstOnly(25, 0.5f));
    EXPECT_FALSE(p.IsAlive());
    p.Play();
    p.Step(0.01f);
    EXPECT_EQ(p.Count(), 25);
    // The clock reaches about 0.41 s here, inside the 0.5 s lifetime, and about 0.61 s after the
    // next call, beyond it.
    StepFor(p, 0.4f);
    EXPECT_EQ(p.Count(), 25);
    StepFor(p, 0.2f);
    EXPECT_EQ(p.Count(), 0);
    // A one-shot cycle ends: no further bursts.
    StepFor(p, 1.0f);
    EXPECT_EQ(p.Count(), 0);
    EXPECT_FALSE(p.IsEmitting());
    EXPECT_FALSE(p.IsAlive());
}

TEST(Particles, RateLoopingAndLimits) {
    struct Case {
        const char* name;
        float rate;
        bool looping;
        int burst;
        int maxParticles;
        float run;
        int expected;  // particles alive at the end, lifetime 10 s so none expire
    };
    // The cycle lasts 2 s, so 30 per second yields 60 for a one-shot run of 3 s but 90 when
    // looping. Bursts fall at 0, 1, 2, 3 and 4 s within 4.5 s, five times 5 particles. At 100 per
    // second, 2 s would give 200, cut to 40.
    const Case cases[] = {
        {"rate over one second", 30.0f, false, 0, 1000, 1.0f, 30},
        {"one-shot stops at its duration", 30.0f, false, 0, 1000, 3.0f, 60},
        {"looping keeps emitting", 30.0f, true, 0, 1000, 3.0f, 90},
        {"bursts repeat every cycle", 0.0f, true, 5, 1000, 4.5f, 25},
        {"capped by max particles", 100.0f, true, 0, 40, 2.0f, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSettings s;
        s.duration = 2.0f;
        s.rateOverTime = c.rate;
        s.looping = c.looping;
        if (c.burst) s.bursts = {{0.0f, c.burst}, {1.0f, c.burst}};  // twice per 2 s cycle
        s.lifetime = {10.0f, 10.0f};
        s.maxParticles = c.maxParticles;
        ParticleSystem p(s);
        p.Play();
        StepFor(p, c.run, 0.05f);
        // One particle of slack covers an emission that falls right at the end of the run.
        EXPECT_NEAR(p.Count(), c.expected, 1);
    }
}

TEST(Particles, MotionColourAndSizeFollowTheSettings) {
    ParticleSettings s = BurstOnly(50, 2.0f);
    s.shape = EmitShape::Cone;
    s.coneAngleDegrees = 20.0f;
    s.direction = {0, 1, 0};
    s.startSpeed = {2.0f, 2.0f};
    s.gravity = {0, -1.0f, 0};
    s.startColorA = {1, 0, 0, 1};
    s.startColorB = {1, 0, 0, 1};
    s.colorOverLife = {{0.0f, {1, 1, 1, 1}}, {1.0f, {1, 1, 1, 0}}};
    s.startSize = {0.2f, 0.2f};
    s.sizeOverLife = {{0.0f, 1.0f}, {1.0f, 3.0f}};
    ParticleSystem p(s);
    p.SetEmitterTransform(glm::translate(glm::mat4(1.0f), {5, 0, 0}));
    p.Play();
    // A step of zero length releases the burst without moving or ageing it, so the starting state
    // can be compared exactly.
    p.Step(0.0f);
    ASSERT_EQ(p.Count(), 50);
    const float cosLimit = std::cos(glm::radians(20.0f)) - 1e-4f;
    for (const auto& q : p.Particles()) {
        EXPECT_EQ(q.position, glm::vec3(5, 0, 0));
        EXPECT_NEAR(glm::length(q.velocity), 2.0f, 1e-4f);
        // For a unit vector, y is the cosine of the angle to the upward axis, so staying within 20
        // degrees means y of at least about 0.94.
        EXPECT_GE(glm::normalize(q.velocity).y, cosLimit);
    }
    // After 1 s of a 2 s life the curves are at their midpoint: alpha 0.5, and a size factor of 2
    // that turns 0.2 into 0.4. Height lies between about 1.38 and 1.5, with 0.02 of slack for the
    // stepwise integration.
    StepFor(p, 1.0f, 0.01f);  // half the life
    for (const auto& q : p.Particles()) {
        // y = v0y t - g t^2 / 2, with v0y between 2 cos20 and 2.
        EXPECT_GT(q.position.y, 2.0f * cosLimit - 0.5f - 0.02f);
        EXPECT_LT(q.position.y, 2.0f - 0.5f + 0.02f);
        EXPECT_NEAR(q.color.a, 0.5f, 0.02f);
        EXPECT_EQ(q.color.r, 1.0f);
        EXPECT_EQ(q.color.g, 0.0f);
        EXPECT_NEAR(q.size, 0.2f * 2.0f, 0.01f);
    }
    // Passing true also removes the live particles; a plain Stop leaves them to run out.
    p.Stop(true);
    EXPECT_EQ(p.Count(), 0);
}

TEST(Particles, LocalSpaceFollowsTheEmitterWorldSpaceStaysBehind) {
    for (bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "world");
        ParticleSettings s = BurstOnly(3, 5.0f);
        s.shape = EmitShape::Point;
        // With no speed of their own, particles can change world position only through the
        // emitter's transform.
        s.startSpeed = {0.0f, 0.0f};
        s.localSpace = local;
        ParticleSystem p(s);
        p.SetEmitterTransform(glm::translate(glm::mat4(1.0f), {1, 0, 0}));
        p.Play();
        p.Step(0.1f);
        ASSERT_EQ(p.Count(), 3);
        EXPECT_EQ(p.WorldPosition(p.Particles()[0]), glm::vec3(1, 0, 0));
        p.SetEmitterTransform(glm::translate(glm::mat4(1.0f), {1, 2, 0}));
        p.Step(0.1f);
        EXPECT_EQ(p.WorldPosition(p.Particles()[0]),
                  local ? glm::vec3(1, 2, 0) : glm::vec3(1, 0, 0));
    }
}

TEST(Particles, StopKeepsLiveParticlesAndEmitWorksWhileStopped) {
    ParticleSettings s;
    s.rateOverTime = 20.0f;
    s.lifetime = {1.0f, 1.0f};
    ParticleSystem p(s);
    p.Play();
    StepFor(p, 0.5f, 0.05f);
    const int before = p.Count();
    EXPECT_GT(before, 5);
    p.Stop();
    // The oldest particle is about 0.55 s old here, short of its 1 s lifetime, so an unchanged
    // count shows that nothing was emitted and nothing expired.
    p.Step(0.05f);
    EXPECT_EQ(p.Count(), before);
    EXPECT_TRUE(p.IsAlive());
    StepFor(p, 1.0f, 0.05f);
    EXPECT_EQ(p.Count(), 0);
    p.Emit(7);
    EXPECT_EQ(p.Count(), 7);
}

}  // namespace
}  // namespace zv

/*
 * Simulates particles on the CPU: Step ages, moves and removes the live ones, then passes the
 * elapsed time to EmitWindow in pieces that end at cycle boundaries. EmitWindow turns each piece
 * into bursts and a steady rate, and Emit spawns the particles. Random values come from one
 * generator seeded at construction, so changing the order of draws in Spawn changes the outcome
 * for a given seed.
 */
#include "platform/render/Particles.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

namespace zv {

namespace {

// Linear interpolation between keys, which must be sorted by time; beyond the ends the nearest key
// holds. Keys of 1 at time 0 and 0 at time 1 give 0.75 at 0.25. Two keys at the same time make a
// jump.
template <typename WindowKey, typename Value>
Value Evaluate(const std::vector<WindowKey>& keys, float t, Value fallback, Value WindowKey::*field) {
    if (keys.empty()) return fallback;
    if (t <= keys.front().time) return keys.front().*field;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            const WindowKey& a = keys[i - 1];
            const WindowKey& b = keys[i];
            const float span = b.time - a.time;
            const float f = span > 0.0f ? (t - a.time) / span : 1.0f;
            return a.*field + (b.*field - a.*field) * f;
        }
    }
    return keys.back().*field;
}

// Any unit vector not parallel to v, to build a frame around a cone axis.
glm::vec3 Perpendicular(const glm::vec3& v) {
    // Switching the helper axis near vertical keeps the cross product well away from zero length.
    // It expects v to be a unit vector.
    const glm::vec3 other = std::fabs(v.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    return glm::normalize(glm::cross(v, other));
}

}  // namespace

glm::vec4 EvaluateColorKeys(const std::vector<ColorKey>& keys, float t) {
    return Evaluate(keys, t, glm::vec4(1.0f), &ColorKey::color);
}

float EvaluateFloatKeys(const std::vector<FloatKey>& keys, float t) {
    return Evaluate(keys, t, 1.0f, &FloatKey::value);
}

ParticleSystem::ParticleSystem(ParticleSettings settings)
    : settings_(std::move(settings)), rng_(settings_.seed) {}

// The generator is not reseeded, so a second Play continues the random sequence instead of
// repeating it.
void ParticleSystem::Play() {
    emitting_ = true;
    time_ = 0.0f;
    rateCarry_ = 0.0f;
    cycleStart_ = true;
}

void ParticleSystem::Stop(bool clear) {
    emitting_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::Emit(int n) {
    for (int i = 0; i < n; ++i) Spawn();
}

float ParticleSystem::Random01() {
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_);
}

float ParticleSystem::RandomIn(const FloatRange& r) {
    return r.min + (r.max - r.min) * Random01();
}

void ParticleSystem::Spawn() {
    // At the limit new particles are silently dropped; old ones are not replaced.
    if (static_cast<int>(particles_.size()) >= settings_.maxParticles) return;
    const ParticleSettings& s = settings_;
    glm::vec3 axis =
        glm::length(s.direction) > 0.0f ? glm::normalize(s.direction) : glm::vec3(0, 1, 0);
    glm::vec3 pos(0.0f), dir = axis;
    switch (s.shape) {
        case EmitShape::Point:
            break;
        case EmitShape::Sphere: {
            // Uniform direction on the sphere, uniform position in the ball.
            const float z = Random01() * 2.0f - 1.0f;
            const float phi = Random01() * glm::two_pi<float>();
            const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
            dir = {r * std::cos(phi), r * std::sin(phi), z};
            // The cube root evens out the volume: a draw of 0.125 lands at half the radius.
            pos = dir * (s.radius * std::cbrt(Random01()));
            break;
        }
        case EmitShape::Cone: {
            const glm::vec3 u = Perpendicular(axis), v = glm::cross(axis, u);
            const float phi = Random01() * glm::two_pi<float>();
            const float cosMax =
                std::cos(glm::radians(std::clamp(s.coneAngleDegrees, 0.0f, 180.0f)));
            // A uniform cosine spreads directions evenly over the cap. At 60 degrees it runs from
            // 1 down to 0.5.
            const float cosT = 1.0f - Random01() * (1.0f - cosMax);
            const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
            const glm::vec3 radial = u * std::cos(phi) + v * std::sin(phi);
            dir = axis * cosT + radial * sinT;
            // Sharing `radial` with the direction makes off-centre particles lean outwards; the
            // square root fills the disc evenly.
            pos = radial * (s.radius * std::sqrt(Random01()));
            break;
        }
        case EmitShape::Box:
            pos = (glm::vec3(Random01(), Random01(), Random01()) - 0.5f) * s.boxSize;
            break;
    }
    Particle p;
    if (s.localSpace) {
        p.position = pos;
        p.velocity = dir * RandomIn(s.startSpeed);
    } else {
        p.position = glm::vec3(emitter_ * glm::vec4(pos, 1.0f));
        // With w = 0 the emitter's translation drops out, but its rotation and scale still act on
        // the velocity.
        p.velocity = glm::vec3(emitter_ * glm::vec4(dir, 0.0f)) * RandomIn(s.startSpeed);
    }
    const float mix = Random01();
    p.startColor = s.startColorA + (s.startColorB - s.startColorA) * mix;
    p.color = p.startColor * EvaluateColorKeys(s.colorOverLife, 0.0f);
    p.startSize = RandomIn(s.startSize);
    p.size = p.startSize * EvaluateFloatKeys(s.sizeOverLife, 0.0f);
    // The floor keeps Step's age / lifetime from dividing by zero.
    p.lifetime = std::max(RandomIn(s.lifetime), 1e-4f);
    particles_.push_back(p);
}

void ParticleSystem::EmitWindow(float from, float to) {
    // Bursts whose time falls in (from, to] of the current cycle; a cycle's first window
    // also takes its start, so a burst at 0 fires on the step right after Play.
    const float duration = std::max(settings_.duration, 1e-3f);
    for (const auto& b : settings_.bursts) {
        const bool after = b.time > from || (cycleStart_ && b.time >= from);
        if (after && b.time <= to && b.time < duration) Emit(b.count);
    }
    cycleStart_ = false;
    // Fractions carry over between steps. At rate 10 and 60 steps a second, each adds about 0.17,
    // so roughly every sixth step spawns one.
    rateCarry_ += settings_.rateOverTime * (to - from);
    const int n = static_cast<int>(rateCarry_);
    rateCarry_ -= static_cast<float>(n);
    Emit(n);
}

void ParticleSystem::Step(float dt) {
    if (dt < 0.0f) dt = 0.0f;
    // Age and move first, so particles born this step start at age 0.
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += settings_.gravity * dt;
        p.position += p.velocity * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    for (auto& p : particles_) {
        const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        p.color = p.startColor * EvaluateColorKeys(settings_.colorOverLife, t);
        p.size = p.startSize * EvaluateFloatKeys(settings_.sizeOverLife, t);
    }

    if (!emitting_) return;
    const float duration = std::max(settings_.duration, 1e-3f);
    float remaining = dt;
    // A step may cross one or more cycle ends; bursts fire once per cycle.
    while (emitting_) {
        // With duration 1, time 0.9 and dt 0.3, the windows are 0.9 to 1.0 and then 0 to 0.2.
        const float end = std::min(time_ + remaining, duration);
        EmitWindow(time_, end);
        remaining -= end - time_;
        time_ = end;
        if (time_ < duration) break;
        if (!settings_.looping) {
            emitting_ = false;
            break;
        }
        time_ = 0.0f;
        cycleStart_ = true;
        // Landing exactly on the cycle end leaves the new cycle's first window, and its burst at
        // 0, to the next step.
        if (remaining <= 0.0f) break;
    }
}

}  // namespace zv

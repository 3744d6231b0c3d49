#pragma once
// CPU particle simulation, stepped with dt. Drawing is the renderer's job (camera-facing
// billboards); this class only knows positions, sizes and colours, so tests run without GL.
#include <cstdint>
#include <random>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zv {

struct FloatRange {
    float min = 1.0f;
    float max = 1.0f;
};

struct ColorKey {
    float time = 0.0f;  // 0..1 of a particle's life
    glm::vec4 color{1.0f};
};

struct FloatKey {
    float time = 0.0f;
    float value = 1.0f;
};

struct ParticleBurst {
    float time = 0.0f;  // seconds into the cycle
    int count = 10;
};

enum class EmitShape { Point, Sphere, Cone, Box };

struct ParticleSettings {
    float duration = 5.0f;  // length of one emission cycle
    bool looping = true;
    int maxParticles = 1000;
    uint32_t seed = 1;

    float rateOverTime = 10.0f;  // particles per second
    std::vector<ParticleBurst> bursts;

    FloatRange lifetime{1.0f, 1.0f};
    FloatRange startSpeed{1.0f, 1.0f};
    FloatRange startSize{0.1f, 0.1f};
    glm::vec4 startColorA{1.0f};  // each particle picks a colour between A and B
    glm::vec4 startColorB{1.0f};
    // Multipliers over the normalised life; empty means constant 1.
    std::vector<ColorKey> colorOverLife;
    std::vector<FloatKey> sizeOverLife;
    glm::vec3 gravity{0.0f};  // acceleration, units per second squared

    EmitShape shape = EmitShape::Cone;
    glm::vec3 direction{0.0f, 1.0f, 0.0f};  // cone axis / point emission direction
    float coneAngleDegrees = 25.0f;         // half-angle of the spread
    float radius = 0.0f;                    // sphere radius, cone base radius
    glm::vec3 boxSize{1.0f};

    // Local: particles live in the emitter's frame and follow it when it moves (content on a
    // card that the camera tracks); gravity is then along the emitter's axes. World: they
    // stay where they were born.
    bool localSpace = false;
};

struct Particle {
    glm::vec3 position{0.0f};  // world space, or the emitter's frame with localSpace
    glm::vec3 velocity{0.0f};
    glm::vec4 startColor{1.0f};
    glm::vec4 color{1.0f};
    float startSize = 0.1f;
    float size = 0.1f;
    float age = 0.0f;
    float lifetime = 1.0f;
};

class ParticleSystem {
  public:
    explicit ParticleSystem(ParticleSettings settings = {});

    ParticleSettings& Settings() { return settings_; }
    const ParticleSettings& Settings() const { return settings_; }

    // Starts emitting from the beginning of a cycle (live particles are kept).
    void Play();
    // Stops emitting; with clear, live particles go too.
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    // Emits n particles now, playing or not.
    void Emit(int n);
    void Step(float dt);

    // Where new particles are born; existing ones keep their world positions.
    void SetEmitterTransform(const glm::mat4& world) { emitter_ = world; }
    const glm::mat4& EmitterTransform() const { return emitter_; }
    glm::vec3 WorldPosition(const Particle& p) const {
        return settings_.localSpace ? glm::vec3(emitter_ * glm::vec4(p.position, 1.0f))
                                    : p.position;
    }

    bool IsEmitting() const { return emitting_; }
    // Emitting or still showing particles.
    bool IsAlive() const { return emitting_ || !particles_.empty(); }
    int Count() const { return static_cast<int>(particles_.size()); }
    float Time() const { return time_; }
    const std::vector<Particle>& Particles() const { return particles_; }

  private:
    void Spawn();
    void EmitWindow(float from, float to);
    float Random01();
    float RandomIn(const FloatRange& r);

    ParticleSettings settings_;
    std::vector<Particle> particles_;
    std::mt19937 rng_;
    glm::mat4 emitter_{1.0f};
    float time_ = 0.0f;
    float rateCarry_ = 0.0f;
    bool emitting_ = false;
    bool cycleStart_ = false;
};

glm::vec4 EvaluateColorKeys(const std::vector<ColorKey>& keys, float t);
float EvaluateFloatKeys(const std::vector<FloatKey>& keys, float t);

}  // namespace zv

/*
 * Turns component settings into running effects and registers the components' fields and
 * operations by name. A particle effect translates its fields into settings for a particle system
 * it owns when it is created, then places and steps that system on every update. An animation
 * measures time from its last start and writes an interpolated pose to its node. Meshes and
 * sprites contribute only their field lists here.
 */
#include "platform/render_scene/Renderers.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Registry.h"
#include "platform/render/Particles.h"

namespace zv {

ParticleEffect::ParticleEffect() : system_(std::make_unique<ParticleSystem>()) {}

// Copies the settings but not the running particles: the owned system cannot be shared, so the
// copy starts with a fresh one that OnCreate then configures.
ParticleEffect::ParticleEffect(const ParticleEffect& o)
    : Component(o),
      playOnAwake(o.playOnAwake),
      looping(o.looping),
      duration(o.duration),
      rate(o.rate),
      burst(o.burst),
      lifetime(o.lifetime),
      speed(o.speed),
      size(o.size),
      startColor(o.startColor),
      endColor(o.endColor),
      gravity(o.gravity),
      spread(o.spread),
      texture(o.texture),
      additive(o.additive),
      system_(std::make_unique<ParticleSystem>()) {}

ParticleEffect::~ParticleEffect() = default;

void ParticleEffect::Configure() {
    ParticleSettings s;
    s.duration = std::max(0.05f, duration);
    s.looping = looping;
    s.rateOverTime = rate;
    s.bursts.clear();
    if (burst > 0) s.bursts.push_back({0.0f, burst});
    // Each pair is a low and a high bound, so the default lifetime of 1.2 gives 0.84 to 1.2
    // seconds.
    s.lifetime = {lifetime * 0.7f, lifetime};
    s.startSpeed = {speed * 0.5f, speed};
    s.startSize = {size * 0.6f, size};
    s.startColorA = startColor;
    s.startColorB = glm::mix(startColor, endColor, 0.3f);
    s.colorOverLife = {{0.0f, glm::vec4(1.0f)}, {1.0f, glm::vec4(glm::vec3(1.0f), 0.0f)}};
    s.sizeOverLife = {{0.0f, 0.4f}, {0.3f, 1.0f}, {1.0f, 0.6f}};
    s.gravity = {0.0f, gravity, 0.0f};
    // A spread of 179 or more emits in all directions; anything below is a cone capped at 89
    // degrees, so 120 gives a cone of 89.
    s.shape = spread >= 179.0f ? EmitShape::Sphere : EmitShape::Cone;
    s.coneAngleDegrees = std::min(spread, 89.0f);
    s.radius = size * 0.2f;
    // Seeding from the object's address makes effects with equal settings differ from one another.
    s.seed = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(this) >> 4);
    // Replaces the whole system, dropping live particles. Later changes to the fields have no
    // effect until Configure runs again.
    system_ = std::make_unique<ParticleSystem>(s);
}

void ParticleEffect::OnCreate() {
    Configure();
    if (playOnAwake) Play();
}

void ParticleEffect::Play() {
    if (!system_) Configure();
    system_->Play();
}

void ParticleEffect::Stop() {
    if (system_) system_->Stop(false);
}

bool ParticleEffect::IsPlaying() const {
    return system_ && system_->IsEmitting();
}

void ParticleEffect::Update() {
    system_->SetEmitterTransform(node().WorldMatrix());
    system_->Step(static_cast<float>(Time::Delta()));
}

void Animation::OnCreate() {
    if (playOnAwake) Play();
}

void Animation::Play() {
    // Without keys there is nothing to play. Calling this while playing restarts from time zero.
    playing_ = !keys.empty();
    started_ = Time::Now();
}

void Animation::Stop() {
    playing_ = false;
}

void Animation::Update() {
    if (!playing_ || keys.empty()) return;
    const float length = keys.back().time;
    float t = static_cast<float>(Time::Now() - started_);
    // A zero length, such as a single key at time 0, must skip the fmod, which would give NaN.
    if (length > 0) {
        if (loop)
            t = std::fmod(t, length);
        else if (t >= length)
            playing_ = false;
    }
    // A finished animation still gets this last pass, so it ends exactly on its final key.
    t = std::min(t, length);
    // Keys must be in ascending time. With keys at 0, 1 and 3 and t = 2, i stops at 2, so a is the
    // key at 1, b the key at 3 and k is 0.5.
    std::size_t i = 1;
    while (i < keys.size() && keys[i].time < t) ++i;
    const AnimationKey& b = keys[std::min(i, keys.size() - 1)];
    const AnimationKey& a = keys[i == 0 ? 0 : std::min(i - 1, keys.size() - 1)];
    const float span = b.time - a.time;
    // Two keys at the same time would divide by zero; the later one is used instead.
    const float k = span > 0 ? (t - a.time) / span : 1.0f;
    node().SetLocalPosition(glm::mix(a.position, b.position, k));
    node().SetLocalEuler(glm::mix(a.rotation, b.rotation, k));
    node().SetLocalScale(glm::mix(a.scale, b.scale, k));
}

// A skinned mesh is drawn as a mesh: both have the same fields.
// clang-format off
#define ZV_MESH_RENDERER_FIELDS \
    ZV_FIELD(shape) \
    ZV_FIELD(text) \
    ZV_FIELD(depth) \
    ZV_FIELD(model) \
    ZV_FIELD(size) \
    ZV_FIELD(color) \
    ZV_FIELD(mainTexture) \
    ZV_FIELD(lit) \
    ZV_FIELD(transparent) \
    ZV_FIELD(doubleSided)
// clang-format on
ZV_REGISTER(MeshRenderer, ZV_MESH_RENDERER_FIELDS)
ZV_REGISTER(SkinnedMeshRenderer, ZV_MESH_RENDERER_FIELDS)
ZV_REGISTER(SpriteRenderer, ZV_FIELD(sprite) ZV_FIELD(color) ZV_FIELD(size) ZV_FIELD(sortingOrder))
// clang-format off
ZV_REGISTER(ParticleEffect,
    ZV_FIELD(playOnAwake)
    ZV_FIELD(looping)
    ZV_FIELD(duration)
    ZV_FIELD(rate)
    ZV_FIELD(burst)
    ZV_FIELD(lifetime)
    ZV_FIELD(speed)
    ZV_FIELD(size)
    ZV_FIELD(startColor)
    ZV_FIELD(endColor)
    ZV_FIELD(gravity)
    ZV_FIELD(spread)
    ZV_FIELD(texture)
    ZV_FIELD(additive)
    ZV_OP(Play)
    ZV_OP(Stop))
// clang-format on
ZV_RECORD(AnimationKey, ZV_FIELD(time) ZV_FIELD(position) ZV_FIELD(rotation) ZV_FIELD(scale))
ZV_REGISTER(Animation, ZV_FIELD(keys) ZV_FIELD(playOnAwake) ZV_FIELD(loop) ZV_OP(Play) ZV_OP(Stop))

}  // namespace zv

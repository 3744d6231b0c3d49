#pragma once
// Components that draw: meshes (procedural shapes, extruded numerals, glTF models), sprites,
// particle effects, and simple keyframe animations of a node.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/core/Component.h"

namespace zv {

class ParticleSystem;

class MeshRenderer : public Component {
    ZV_COMPONENT(MeshRenderer)
  public:
    // "box", "sphere", "cylinder", "cone", "plane", "quad", "numeral" (an extruded text), or
    // "model" (a glTF file).
    std::string shape = "box";
    std::string text;      // numeral: the characters to extrude
    float depth = 0.25f;   // numeral: extrusion depth (em units)
    std::string model;     // model: asset path of a .gltf/.glb
    glm::vec3 size{1.0f};  // the shape's size before the node's scale
    glm::vec4 color{1.0f};
    std::string mainTexture;  // asset path; empty: none
    bool lit = true;
    bool transparent = false;
    bool doubleSided = false;

    // Each renderer owns its material: changing one never changes another.
    void SetMainTexture(const std::string& assetPath) { mainTexture = assetPath; }
    const std::string& MainTexture() const { return mainTexture; }
};

// A mesh renderer whose material the counting and quiz objects texture per object.
class SkinnedMeshRenderer : public MeshRenderer {
    ZV_COMPONENT(SkinnedMeshRenderer)
};

class SpriteRenderer : public Component {
    ZV_COMPONENT(SpriteRenderer)
  public:
    std::string sprite;  // asset path; empty: a solid colour
    glm::vec4 color{1.0f};
    glm::vec2 size{1.0f};
    int sortingOrder = 0;
    void SetSortingOrder(int order) { sortingOrder = order; }
};

class ParticleEffect : public Component {
    ZV_COMPONENT(ParticleEffect)
  public:
    ParticleEffect();
    ParticleEffect(const ParticleEffect& other);
    ~ParticleEffect() override;

    bool playOnAwake = true;
    bool looping = false;
    float duration = 1.0f;
    float rate = 0.0f;  // particles per second while playing
    int burst = 30;     // particles at the start
    float lifetime = 1.2f;
    float speed = 2.0f;
    float size = 0.25f;
    glm::vec4 startColor{1.0f, 0.9f, 0.3f, 1.0f};
    glm::vec4 endColor{1.0f, 0.4f, 0.8f, 0.0f};
    float gravity = -1.0f;
    float spread = 180.0f;  // cone half-angle, degrees (180: all directions)
    std::string texture;
    bool additive = true;

    void Play();
    void Stop();
    bool IsPlaying() const;
    const ParticleSystem* System() const { return system_.get(); }

    void OnCreate() override;
    void Update() override;

  private:
    void Configure();
    std::unique_ptr<ParticleSystem> system_;
};

struct AnimationKey {
    float time = 0;
    glm::vec3 position{0};
    glm::vec3 rotation{0};
    glm::vec3 scale{1};
};

// Keyframes of the node's own local position, rotation and scale, looped while playing.
class Animation : public Component {
    ZV_COMPONENT(Animation)
  public:
    std::vector<AnimationKey> keys;
    bool playOnAwake = true;
    bool loop = true;
    void Play();
    void Stop();
    bool IsPlaying() const { return playing_; }
    void OnCreate() override;
    void Update() override;

  private:
    bool playing_ = false;
    double started_ = 0;
};

void LinkDisplay();

}  // namespace zv

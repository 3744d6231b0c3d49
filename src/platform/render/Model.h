#pragma once
// glTF 2.0 models (.gltf with files or embedded data, .glb) as plain data: meshes with
// materials and decoded images, and the node hierarchy with local TRS. Converted into our
// left-handed frame by mirroring x, so a model's front (+z in glTF) stays at +z.
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/render/Bitmap.h"
#include "platform/render/MeshData.h"

namespace zv {

struct ModelMaterial {
    std::string name;
    glm::vec4 baseColor{1.0f};
    int baseColorImage = -1;  // index into ModelData::images
    bool alphaBlend = false;
    bool doubleSided = false;
    bool unlit = false;
};

struct ModelPrimitive {
    MeshData mesh;
    int material = -1;
};

struct ModelMesh {
    std::string name;
    std::vector<ModelPrimitive> primitives;
};

struct ModelNode {
    std::string name;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    int mesh = -1;
    int parent = -1;
    std::vector<int> children;
};

struct ModelData {
    std::vector<ModelNode> nodes;
    std::vector<int> roots;  // of the default scene
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<Bitmap> images;
};

// Null with a reason in error (and the log) when the file cannot be read. Only triangle
// primitives are kept; others are skipped with a warning.
std::optional<ModelData> LoadGltf(const std::string& path, std::string* error = nullptr);

}  // namespace zv

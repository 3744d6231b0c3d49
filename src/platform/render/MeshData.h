#pragma once
// Mesh geometry on the CPU, and the procedural shapes. Triangles are clockwise when seen from
// their front side (left-handed frame), so cross(b - a, c - a) points along the face normal.
// Texture coordinate (0, 0) is the top-left of an image.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zv {

struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 Size() const { return max - min; }
    glm::vec3 Center() const { return (min + max) * 0.5f; }
};

struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;  // one per position
    std::vector<glm::vec2> uvs;      // one per position, or empty
    std::vector<glm::vec4> colors;   // one per position, or empty (white)
    std::vector<uint32_t> indices;   // triangles

    size_t TriangleCount() const { return indices.size() / 3; }
    Bounds ComputeBounds() const;
    // Appends other, offsetting its indices.
    void Append(const MeshData& other);
    // Adds a vertex and returns its index.
    uint32_t AddVertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv);
    // Adds a triangle, swapping two corners when needed so it faces along `facing`.
    void AddTriangleFacing(uint32_t a, uint32_t b, uint32_t c, const glm::vec3& facing);
    // True when the sizes of the attribute arrays agree and every index is in range.
    bool IsValid() const;
};

// Shapes centred on the origin.
MeshData MakeBox(const glm::vec3& size = glm::vec3(1.0f));
MeshData MakeSphere(float radius = 0.5f, int segments = 24, int rings = 16);
// Axis along y.
MeshData MakeCylinder(float radius = 0.5f, float height = 1.0f, int segments = 24);
// Base at y = -height/2, tip at +height/2.
MeshData MakeCone(float radius = 0.5f, float height = 1.0f, int segments = 24);
// In the XZ plane, facing +y.
MeshData MakePlane(const glm::vec2& size = glm::vec2(1.0f), int subdivisions = 1);
// In the XY plane, facing -z (towards a camera that looks along +z); uv (0,0) at top-left.
MeshData MakeQuad(const glm::vec2& size = glm::vec2(1.0f));

}  // namespace zv

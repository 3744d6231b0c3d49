/*
 * Builds indexed triangle meshes for the basic shapes, along with the operations they are
 * assembled from. The builders add vertices through AddVertex and pass index triples to
 * AddTriangleFacing, which settles the winding from a direction, so corners may be given in either
 * order. Flat shapes are AddPatch grids, and AddDisc closes the ends of cylinders and cones. Round
 * shapes take their rim points from CirclePoint and keep separate vertices at the seam, so u can
 * reach 1 where it also starts at 0.
 */
#include "platform/render/MeshData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

namespace zv {

// An empty mesh gives zero bounds at the origin. Otherwise the limits start inverted so that the
// first point replaces both; lowest() is used because min() would be the smallest positive float.
Bounds MeshData::ComputeBounds() const {
    Bounds b;
    if (positions.empty()) return b;
    b.min = glm::vec3(std::numeric_limits<float>::max());
    b.max = glm::vec3(std::numeric_limits<float>::lowest());
    for (const auto& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

// Joins two meshes whose optional attributes may differ: when just one side has uvs or colours,
// the other side is filled with zeros or white, so the arrays stay as long as positions.
void MeshData::Append(const MeshData& other) {
    // Taken before anything is inserted, as it is both the index offset and the old vertex count
    // used for padding.
    const auto base = static_cast<uint32_t>(positions.size());
    const bool hadColors = !colors.empty() || !other.colors.empty();
    // Must run before positions grow, so that only the old vertices are filled with white here.
    if (hadColors && colors.empty()) colors.assign(positions.size(), glm::vec4(1.0f));
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    if (other.uvs.empty()) {
        if (!uvs.empty()) uvs.resize(positions.size(), glm::vec2(0.0f));
    } else {
        // Pads the old vertices only. Appending 3 vertices with uvs to 4 without gives 4 zeros
        // followed by the 3 new ones.
        uvs.resize(base, glm::vec2(0.0f));
        uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
    }
    if (hadColors) {
        if (other.colors.empty())
            colors.resize(positions.size(), glm::vec4(1.0f));
        else
            colors.insert(colors.end(), other.colors.begin(), other.colors.end());
    }
    // With 4 vertices already present, index 2 of the other mesh becomes 6.
    for (uint32_t i : other.indices) indices.push_back(base + i);
}

uint32_t MeshData::AddVertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
    positions.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv);
    return static_cast<uint32_t>(positions.size() - 1);
}

// The three vertices must already be in positions. Only the sign of the dot product counts, so
// `facing` need not have unit length; a triangle without area, or one edge-on to `facing`, keeps
// the order given.
void MeshData::AddTriangleFacing(uint32_t a, uint32_t b, uint32_t c, const glm::vec3& facing) {
    const glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    if (glm::dot(n, facing) < 0.0f) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
}

// An empty mesh passes. Normals are required for every position, while uvs and colours may be left
// out entirely but not in part.
bool MeshData::IsValid() const {
    if (normals.size() != positions.size()) return false;
    if (!uvs.empty() && uvs.size() != positions.size()) return false;
    if (!colors.empty() && colors.size() != positions.size()) return false;
    if (indices.size() % 3 != 0) return false;
    return std::all_of(indices.begin(), indices.end(),
                       [&](uint32_t i) { return i < positions.size(); });
}

namespace {

// Points on the unit circle with the seam (s == segments) landing exactly on s == 0, so the
// side and the caps share positions bit for bit.
glm::vec2 CirclePoint(int s, int segments) {
    // sin of a float two pi is not exactly 0, so the seam is returned as a constant. The circle
    // starts at (0, -1) and turns towards +x: with 4 segments, s = 1 is about (1, 0).
    if (s % segments == 0) return {0.0f, -1.0f};
    const float phi = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
    return {std::sin(phi), -std::cos(phi)};
}

// A grid patch: origin corner, two edge vectors, facing normal.
void AddPatch(MeshData& m, const glm::vec3& origin, const glm::vec3& du, const glm::vec3& dv,
              const glm::vec3& normal, int nu, int nv) {
    // Offsets the indices past earlier patches, so several can share one mesh.
    const auto base = static_cast<uint32_t>(m.positions.size());
    for (int j = 0; j <= nv; ++j) {
        for (int i = 0; i <= nu; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(nu);
            const float v = static_cast<float>(j) / static_cast<float>(nv);
            m.AddVertex(origin + du * u + dv * v, normal, {u, v});
        }
    }
    const auto row = static_cast<uint32_t>(nu + 1);
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            // Vertices lie row by row, nu + 1 in each. With nu = 2, the cell i = 1, j = 1 starts
            // at base + 4, and its two triangles share the diagonal from a to a + row + 1.
            const uint32_t a = base + static_cast<uint32_t>(j) * row + static_cast<uint32_t>(i);
            m.AddTriangleFacing(a, a + 1, a + row + 1, normal);
            m.AddTriangleFacing(a, a + row + 1, a + row, normal);
        }
    }
}

}  // namespace

MeshData MakeBox(const glm::vec3& size) {
    MeshData m;
    // The faces share no vertices, so each keeps its flat normal along the edges: 24 vertices and
    // 12 triangles in all.
    const glm::vec3 h = size * 0.5f;
    // Each face: origin at its top-left as seen from outside, u to the right, v downwards.
    AddPatch(m, {-h.x, h.y, -h.z}, {size.x, 0, 0}, {0, -size.y, 0}, {0, 0, -1}, 1, 1);  // front
    AddPatch(m, {h.x, h.y, h.z}, {-size.x, 0, 0}, {0, -size.y, 0}, {0, 0, 1}, 1, 1);    // back
    AddPatch(m, {h.x, h.y, -h.z}, {0, 0, size.z}, {0, -size.y, 0}, {1, 0, 0}, 1, 1);    // right
    AddPatch(m, {-h.x, h.y, h.z}, {0, 0, -size.z}, {0, -size.y, 0}, {-1, 0, 0}, 1, 1);  // left
    AddPatch(m, {-h.x, h.y, h.z}, {size.x, 0, 0}, {0, 0, -size.z}, {0, 1, 0}, 1, 1);    // top
    AddPatch(m, {-h.x, -h.y, -h.z}, {size.x, 0, 0}, {0, 0, size.z}, {0, -1, 0}, 1, 1);  // bottom
    return m;
}

MeshData MakeSphere(float radius, int segments, int rings) {
    // Fewer than 3 segments would enclose no volume, and 2 rings are the least that put a row
    // between the poles.
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    MeshData m;
    for (int r = 0; r <= rings; ++r) {
        const float v = static_cast<float>(r) / static_cast<float>(rings);
        const float theta = v * glm::pi<float>();  // 0 at the top
        // Exact poles, so the pole vertices coincide.
        const float st = (r == 0 || r == rings) ? 0.0f : std::sin(theta);
        const float ct = r == 0 ? 1.0f : (r == rings ? -1.0f : std::cos(theta));
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / static_cast<float>(segments);
            const glm::vec2 c = CirclePoint(s, segments);
            const glm::vec3 n(st * c.x, ct, st * c.y);
            m.AddVertex(n * radius, n, {u, v});
        }
    }
    const auto row = static_cast<uint32_t>(segments + 1);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = static_cast<uint32_t>(r) * row + static_cast<uint32_t>(s);
            const uint32_t b = a + 1, c = a + row, d = a + row + 1;
            // The sum of the corners points outwards from the centre, which is all
            // AddTriangleFacing needs, so it is not divided by 4.
            const glm::vec3 mid = m.positions[a] + m.positions[b] + m.positions[c] + m.positions[d];
            // The pole rows are degenerate on one side; keep only triangles with area.
            if (r != 0) m.AddTriangleFacing(a, b, d, mid);
            // The first and last rings lose one triangle per segment: 24 segments and 16 rings
            // give 720 triangles, not 768.
            if (r != rings - 1) m.AddTriangleFacing(a, d, c, mid);
        }
    }
    return m;
}

namespace {

// Adds a fan around a centre vertex. It has its own rim vertices because the flat normal differs
// from that of the side. The rim holds segments + 1 points, so a + 1 needs no wrap at the last
// step.
void AddDisc(MeshData& m, float radius, float y, const glm::vec3& normal, int segments) {
    const uint32_t centre = m.AddVertex({0, y, 0}, normal, {0.5f, 0.5f});
    const auto first = static_cast<uint32_t>(m.positions.size());
    for (int s = 0; s <= segments; ++s) {
        const glm::vec2 c = CirclePoint(s, segments);
        const float x = c.x, z = c.y;
        m.AddVertex({x * radius, y, z * radius}, normal, {0.5f + x * 0.5f, 0.5f - z * 0.5f});
    }
    for (int s = 0; s < segments; ++s) {
        const uint32_t a = first + static_cast<uint32_t>(s);
        m.AddTriangleFacing(centre, a, a + 1, normal);
    }
}

}  // namespace

MeshData MakeCylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    MeshData m;
    const float h = height * 0.5f;
    for (int s = 0; s <= segments; ++s) {
        const float u = static_cast<float>(s) / static_cast<float>(segments);
        const glm::vec2 c = CirclePoint(s, segments);
        const glm::vec3 n(c.x, 0, c.y);
        m.AddVertex(n * radius + glm::vec3(0, h, 0), n, {u, 0});
        m.AddVertex(n * radius - glm::vec3(0, h, 0), n, {u, 1});
    }
    for (int s = 0; s < segments; ++s) {
        // Vertices come in top and bottom pairs: a is the top, a + 1 the bottom below it, and a +
        // 2 and a + 3 the next pair.
        const auto a = static_cast<uint32_t>(s * 2);
        const glm::vec3 out = m.normals[a] + m.normals[a + 2];
        m.AddTriangleFacing(a, a + 2, a + 3, out);
        m.AddTriangleFacing(a, a + 3, a + 1, out);
    }
    AddDisc(m, radius, h, {0, 1, 0}, segments);
    AddDisc(m, radius, -h, {0, -1, 0}, segments);
    return m;
}

MeshData MakeCone(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    MeshData m;
    const float h = height * 0.5f;
    // The y part of the side normal for an outward part of 1. With radius 0.5 and height 1 it is
    // 0.5, and (1, 0.5) is perpendicular to the side's direction (0.5, -1). The floor keeps a zero
    // height from dividing by zero.
    const float slope = radius / std::max(height, 1e-6f);
    for (int s = 0; s < segments; ++s) {
        // One tip vertex per side so each side keeps its own normal.
        const float u0 = static_cast<float>(s) / static_cast<float>(segments);
        const float u1 = static_cast<float>(s + 1) / static_cast<float>(segments);
        const glm::vec2 c0 = CirclePoint(s, segments), c1 = CirclePoint(s + 1, segments);
        // Halfway between the two rim directions. With at least 3 segments they are never
        // opposite, so the sum has a length to normalise.
        const glm::vec2 cm = glm::normalize(c0 + c1);
        auto normalAt = [&](const glm::vec2& c) {
            return glm::normalize(glm::vec3(c.x, slope, c.y));
        };
        const uint32_t tip = m.AddVertex({0, h, 0}, normalAt(cm), {(u0 + u1) * 0.5f, 0});
        const uint32_t a = m.AddVertex({c0.x * radius, -h, c0.y * radius}, normalAt(c0), {u0, 1});
        const uint32_t b = m.AddVertex({c1.x * radius, -h, c1.y * radius}, normalAt(c1), {u1, 1});
        m.AddTriangleFacing(tip, a, b, normalAt(cm));
    }
    AddDisc(m, radius, -h, {0, -1, 0}, segments);
    return m;
}

MeshData MakePlane(const glm::vec2& size, int subdivisions) {
    // AddPatch divides by the number of cells, so zero must not get through.
    subdivisions = std::max(subdivisions, 1);
    MeshData m;
    // Seen from above with +z up the screen: top-left is (-x, +z).
    AddPatch(m, {-size.x * 0.5f, 0, size.y * 0.5f}, {size.x, 0, 0}, {0, 0, -size.y}, {0, 1, 0},
             subdivisions, subdivisions);
    return m;
}

MeshData MakeQuad(const glm::vec2& size) {
    MeshData m;
    AddPatch(m, {-size.x * 0.5f, size.y * 0.5f, 0}, {size.x, 0, 0}, {0, -size.y, 0}, {0, 0, -1}, 1,
             1);
    return m;
}

}  // namespace zv

/*
 * Checks generated geometry by measuring it rather than by comparing stored vertex lists. Helper
 * functions test that a surface is closed, that winding agrees with the normals, and how much area
 * lies at a given depth; the tests apply them to basic shapes, extruded contours and digits from a
 * real font. Triangulation is judged by total area together with the sign of the single triangles.
 * The glyph tests need the default numeral font to be installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include <glm/geometric.hpp>

#include "platform/render/GlyphOutline.h"
#include "platform/render/MeshData.h"
#include "platform/render/Outline.h"

namespace zv {
namespace {

using WindowKey = std::tuple<float, float, float>;

// Every edge, after welding equal positions, is shared by exactly two triangles running in
// opposite directions: a closed, consistently wound surface. Returns the first fault.
std::string ClosedSurfaceFault(const MeshData& m) {
    // Positions are matched by exact float value, with no tolerance. Vertices that meet at a seam
    // must therefore be computed to identical coordinates, or the seam is reported as open.
    std::map<WindowKey, uint32_t> weld;
    std::vector<uint32_t> id(m.positions.size());
    for (size_t i = 0; i < m.positions.size(); ++i) {
        const auto& p = m.positions[i];
        // The map size is taken before the insertion, so a new position gets the next free number,
        // while a repeated one gets the number stored earlier. Positions P, Q, P give ids 0, 1, 0.
        id[i] = weld.emplace(WindowKey{p.x, p.y, p.z}, static_cast<uint32_t>(weld.size())).first->second;
    }
    // Counts how often a triangle runs from one welded point to another; (a, b) and (b, a) are
    // separate entries.
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    // Adding 2 on the left avoids unsigned wrap-around when the index list is empty.
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = id[m.indices[t + static_cast<size_t>(e)]];
            const uint32_t b = id[m.indices[t + static_cast<size_t>((e + 1) % 3)]];
            if (a == b) return "degenerate triangle " + std::to_string(t / 3);
            ++directed[{a, b}];
        }
    }
    for (const auto& [edge, count] : directed) {
        // Two triangles running the same way along an edge mean that one is flipped or that a
        // third triangle shares the edge.
        if (count != 1) return "edge used twice in one direction";
        if (!directed.count({edge.second, edge.first})) return "open edge";
    }
    return "";
}

// Each triangle's cross(b - a, c - a) agrees with its vertex normals (front faces clockwise).
int WrongFacing(const MeshData& m) {
    int wrong = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const auto a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        const glm::vec3 n =
            glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        // Only the sign matters, so the summed normals need no normalising. Zero counts as wrong,
        // which also catches triangles without area.
        if (glm::dot(n, m.normals[a] + m.normals[b] + m.normals[c]) <= 0.0f) ++wrong;
    }
    return wrong;
}

// Sums the triangles whose three corners all lie at z. The comparison is exact, so the caller must
// pass the very float the mesh uses, such as -0.2f for a depth of 0.4f. Wall triangles have
// corners at both depths and drop out.
float CapArea(const MeshData& m, float z) {
    float area = 0.0f;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const auto& a = m.positions[m.indices[t]];
        const auto& b = m.positions[m.indices[t + 1]];
        const auto& c = m.positions[m.indices[t + 2]];
        if (a.z == z && b.z == z && c.z == z) area += 0.5f * glm::length(glm::cross(b - a, c - a));
    }
    return area;
}

TEST(ProceduralMeshes, ClosedShapesAreWatertightAndFaceOutwards) {
    struct Case {
        const char* name;
        MeshData mesh;
        glm::vec3 size;
    };
    const Case cases[] = {
        {"box", MakeBox({1, 2, 3}), {1, 2, 3}},
        {"sphere", MakeSphere(0.5f, 16, 8), {1, 1, 1}},
        {"cylinder", MakeCylinder(0.5f, 2.0f, 12), {1, 2, 1}},
        {"cone", MakeCone(0.5f, 1.0f, 12), {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.mesh.IsValid());
        EXPECT_EQ(ClosedSurfaceFault(c.mesh), "");
        EXPECT_EQ(WrongFacing(c.mesh), 0);
        const Bounds b = c.mesh.ComputeBounds();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.Size()[i], c.size[i], 1e-4f);
        // With the bounds centred on the origin, the position itself can serve as the outward
        // direction in the loop below.
        EXPECT_NEAR(glm::length(b.Center()), 0.0f, 1e-4f);
        // Outward: the normal points away from the centre.
        for (size_t i = 0; i < c.mesh.positions.size(); ++i)
            if (glm::length(c.mesh.positions[i]) > 1e-4f) {
                // Vertices near the origin have no usable direction and are skipped by the
                // condition above. The ASSERT ends the test at the first bad vertex instead of
                // listing hundreds.
                ASSERT_GE(glm::dot(c.mesh.positions[i], c.mesh.normals[i]), 0.0f) << i;
            }
    }
}

TEST(ProceduralMeshes, FlatShapesFaceTheirDocumentedWay) {
    const MeshData plane = MakePlane({2, 4}, 3);
    const MeshData quad = MakeQuad({2, 1});
    // Three subdivisions per side give 3 x 3 cells of two triangles, hence 18.
    EXPECT_EQ(plane.TriangleCount(), 18u);
    EXPECT_EQ(quad.TriangleCount(), 2u);
    EXPECT_EQ(WrongFacing(plane), 0);
    EXPECT_EQ(WrongFacing(quad), 0);
    for (const auto& n : plane.normals) EXPECT_EQ(n, glm::vec3(0, 1, 0));
    for (const auto& n : quad.normals) EXPECT_EQ(n, glm::vec3(0, 0, -1));
    EXPECT_EQ(plane.ComputeBounds().Size(), glm::vec3(2, 0, 4));
    // uv (0,0) sits at the quad's top-left as seen by a camera looking along +z.
    for (size_t i = 0; i < quad.positions.size(); ++i)
        if (quad.uvs[i] == glm::vec2(0, 0)) {
            // The quad is 2 wide and 1 high around the origin, so its top-left corner is (-1,
            // 0.5).
            EXPECT_EQ(quad.positions[i], glm::vec3(-1, 0.5f, 0));
        }
}

TEST(ProceduralMeshes, AppendOffsetsIndicesAndFillsMissingAttributes) {
    MeshData a = MakeQuad();
    MeshData b = MakeBox();
    // The box gets colours but loses its uvs, while the quad has uvs but no colours, so Append has
    // to fill a gap on both sides.
    b.colors.assign(b.positions.size(), glm::vec4(1, 0, 0, 1));
    b.uvs.clear();
    a.Append(b);
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(a.positions.size(), 4u + 24u);
    EXPECT_EQ(a.TriangleCount(), 2u + 12u);
    // The quad contributes 6 indices and 4 vertices, so the box's first index sits in slot 6,
    // raised by 4.
    EXPECT_EQ(a.indices[6], 4u + b.indices[0]);
    EXPECT_EQ(a.colors[0], glm::vec4(1.0f));  // the quad had none: white
    EXPECT_EQ(a.colors[4], glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(a.uvs.size(), a.positions.size());
    a.indices.push_back(999);
    EXPECT_FALSE(a.IsValid());
}

TEST(Outline, TriangulationCoversTheAreaBetweenSolidsAndHoles) {
    const Contour outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Contour holeA = {{2, 2}, {2, 4}, {4, 4}, {4, 2}};
    const Contour holeB = {{6, 6}, {8, 6}, {8, 8}, {6, 8}};  // same winding as the outside
    const Contour island = {{6.5f, 6.5f}, {7.5f, 6.5f}, {7.5f, 7.5f}, {6.5f, 7.5f}};
    const Contour concave = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
    struct Case {
        const char* name;
        std::vector<Contour> contours;
        float area;
    };
    // Expected areas follow from nesting: 100 - 4 - 4 = 92 with two holes, and 100 - 4 + 1 = 97
    // when an island fills part of a hole. The notch in the concave shape is a triangle of base 4
    // and height 3, area 6. As holeB winds like the outside, direction alone cannot mark a hole.
    const Case cases[] = {
        {"square", {outer}, 100.0f},
        {"two holes", {outer, holeA, holeB}, 92.0f},
        {"island in a hole", {outer, holeB, island}, 97.0f},
        {"concave", {concave}, 16.0f - 6.0f},
        {"repeated points",
         {{{0, 0}, {0, 0}, {2, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}, {0, 0}}},
         4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Triangulation t = TriangulateContours(c.contours);
        float area = 0.0f;
        for (size_t i = 0; i + 2 < t.indices.size(); i += 3) {
            const float a = SignedArea(
                {t.points[t.indices[i]], t.points[t.indices[i + 1]], t.points[t.indices[i + 2]]});
            // With no negative triangles allowed, a flipped one cannot cancel an overlap in the
            // sum; overlapping triangles would push the total above the expected area.
            EXPECT_GT(a, 0.0f) << "triangle " << i / 3 << " flipped or flat";
            area += a;
        }
        EXPECT_NEAR(area, c.area, 1e-3f);
    }
}

TEST(Outline, ExtrusionIsClosedWithCapsAndWalls) {
    const std::vector<Contour> ring = {
        {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},
        {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}};
    // A depth of 0.4 is centred on z = 0, so the caps lie at -0.2 and 0.2. Each cap covers the 2 x
    // 2 square less the 1 x 1 hole, an area of 3.
    const MeshData m = ExtrudeContours(ring, {0.4f});
    EXPECT_EQ(ClosedSurfaceFault(m), "");
    EXPECT_EQ(WrongFacing(m), 0);
    // 8 cap triangles per side for a square ring, two per wall segment.
    EXPECT_EQ(m.TriangleCount(), 2u * 8u + 8u * 2u);
    EXPECT_NEAR(CapArea(m, -0.2f), 3.0f, 1e-4f);
    EXPECT_NEAR(CapArea(m, 0.2f), 3.0f, 1e-4f);
    const Bounds b = m.ComputeBounds();
    EXPECT_EQ(b.min, glm::vec3(-1, -1, -0.2f));
    EXPECT_EQ(b.max, glm::vec3(1, 1, 0.2f));
    // The front cap faces a camera that looks along +z.
    for (size_t i = 0; i < m.positions.size(); ++i)
        if (m.positions[i].z == -0.2f && m.normals[i].z != 0.0f) {
            // Wall vertices also lie on the front plane, but their normals have no z part, so the
            // condition leaves them out.
            EXPECT_EQ(m.normals[i].z, -1.0f);
        }
}

class GlyphMeshTest : public ::testing::Test {
  protected:
    void SetUp() override {
        font_ = OutlineFont::Open(OutlineFont::DefaultNumeralFontPath());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may dereference
        // font_ without checking it.
        ASSERT_NE(font_, nullptr) << "fonts-dejavu-core is not installed";
    }
    std::unique_ptr<OutlineFont> font_;
};

TEST_F(GlyphMeshTest, EveryDigitExtrudesIntoAClosedNumeral) {
    // Contour counts: "0", "4", "6", "9" have one hole, "8" two.
    const int contours[] = {2, 1, 1, 1, 2, 1, 2, 1, 3, 2};
    for (int d = 0; d <= 9; ++d) {
        SCOPED_TRACE("digit " + std::to_string(d));
        const char32_t cp = U'0' + static_cast<char32_t>(d);
        // Size 1.0 and the value 6 are passed here and again to MakeTextMesh, so both outlines are
        // flattened alike and their areas can be compared.
        const auto shape = font_->Glyph(cp, 1.0f, 6);
        ASSERT_TRUE(shape.has_value());
        EXPECT_EQ(static_cast<int>(shape->contours.size()), contours[d]);
        float outlineArea = 0.0f;
        // Holes wind against the outer contour and so subtract themselves from the sum. Which
        // direction is positive depends on the font, hence the fabs below.
        for (const auto& c : shape->contours) outlineArea += SignedArea(c);
        const MeshData m = MakeTextMesh(*font_, std::u32string(1, cp), {1.0f, 0.25f, 6, true});
        ASSERT_GT(m.TriangleCount(), 20u);
        EXPECT_EQ(ClosedSurfaceFault(m), "");
        EXPECT_EQ(WrongFacing(m), 0);
        // The caps cover exactly the glyph's filled area (holes left open).
        EXPECT_NEAR(CapArea(m, -0.125f), std::fabs(outlineArea), 1e-3f);
        const Bounds b = m.ComputeBounds();
        EXPECT_NEAR(b.Size().z, 0.25f, 1e-5f);
        EXPECT_GT(b.Size().y, 0.6f);  // digits are about 0.73 em tall in DejaVu Sans Bold
        EXPECT_LT(b.Size().y, 0.8f);
        EXPECT_NEAR(b.Center().x, 0.0f, 1e-4f);
        EXPECT_NEAR(b.Center().y, 0.0f, 1e-4f);
    }
}

TEST_F(GlyphMeshTest, TextSitsGlyphsSideBySideAndMissingGlyphsAreEmpty) {
    const MeshData one = MakeTextMesh(*font_, U"1");
    const MeshData ten = MakeTextMesh(*font_, U"10");
    EXPECT_EQ(ClosedSurfaceFault(ten), "");
    // Glyphs placed on top of one another would be about as wide as a single digit. The narrow
    // \"1\" followed by the wider \"0\" must come out at more than twice the width of \"1\" alone.
    EXPECT_GT(ten.ComputeBounds().Size().x, one.ComputeBounds().Size().x * 2.0f);
    // This code point is in a private-use plane, for which the font has no glyph; the answer is an
    // empty optional, not a placeholder shape.
    EXPECT_FALSE(font_->Glyph(U'\U0010FFFD').has_value());
    EXPECT_EQ(OutlineFont::Open("/nonexistent/font.ttf"), nullptr);
}

}  // namespace
}  // namespace zv

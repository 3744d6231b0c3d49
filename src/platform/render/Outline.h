#pragma once
// 2-D outlines (contours with holes) into triangles, and into closed extruded meshes for
// chunky 3-D numerals and shapes.
#include <vector>

#include <glm/vec2.hpp>

#include "platform/render/MeshData.h"

namespace zv {

// A closed polygon; the last point connects back to the first. Either winding.
using Contour = std::vector<glm::vec2>;

// Signed area, positive for counter-clockwise (x right, y up).
float SignedArea(const Contour& contour);
bool PointInContour(const Contour& contour, const glm::vec2& p);

// Triangulates a set of contours: contours nested at even depth are solid, at odd depth holes
// (so an "8" with two holes or a ring inside a hole both work). Returns the points and the
// triangle indices, counter-clockwise. Degenerate and repeated points are dropped first.
struct Triangulation {
    std::vector<glm::vec2> points;
    std::vector<uint32_t> indices;
};
Triangulation TriangulateContours(const std::vector<Contour>& contours);

struct ExtrudeOptions {
    float depth = 0.2f;  // along z; the front cap faces -z, the back cap +z
    // UVs of the caps span the outline's bounds; side walls run along the contour.
};

// Front and back caps plus side walls: a closed, outward-facing mesh, centred on z = 0 and
// keeping the outline's x/y coordinates.
MeshData ExtrudeContours(const std::vector<Contour>& contours, const ExtrudeOptions& options = {});

}  // namespace zv

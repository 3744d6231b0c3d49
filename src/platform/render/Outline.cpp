/*
 * Turns sets of 2-D contours into triangles and, through them, into extruded meshes. Prepare
 * cleans the input, works out which contour lies inside which, and fixes the winding that later
 * steps rely on. TriangulateContours then makes a linked ring of each solid, splices its holes in
 * over bridge edges, and lets ClipEars cut the ring down to triangles. ExtrudeContours takes its
 * caps from that triangulation and its side walls straight from the prepared contours.
 */
#include "platform/render/Outline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace zv {

namespace {

float Cross(const glm::vec2& a, const glm::vec2& b) {
    return a.x * b.y - a.y * b.x;
}
// Twice the signed area of triangle abc, positive when a, b, c turn left. For (0,0), (1,0), (0,1)
// it is 1.
float Orient(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
    return Cross(b - a, c - a);
}

// Duplicates and collinear runs make ear clipping stall and side walls degenerate.
Contour Clean(const Contour& in, float eps) {
    Contour pts;
    for (const auto& p : in) {
        if (pts.empty() || glm::distance(pts.back(), p) > eps) pts.push_back(p);
    }
    while (pts.size() > 1 && glm::distance(pts.front(), pts.back()) <= eps) pts.pop_back();
    // Removing one point can make its neighbours collinear, so passes repeat until one removes
    // nothing.
    bool changed = true;
    while (changed && pts.size() >= 3) {
        changed = false;
        for (size_t i = 0; i < pts.size() && pts.size() >= 3; ++i) {
            const auto& a = pts[(i + pts.size() - 1) % pts.size()];
            const auto& b = pts[i];
            const auto& c = pts[(i + 1) % pts.size()];
            const float len = glm::distance(a, c);
            // Orient is the length of ac times b's distance from that line, so this drops b when
            // it lies within about eps of it. The dot product keeps spikes, where the outline
            // doubles back at b.
            if (std::fabs(Orient(a, b, c)) <= eps * std::max(len, eps) &&
                glm::dot(b - a, c - b) >= 0.0f) {
                pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                // The next point has moved into slot i and must be tested too. At i = 0 the
                // unsigned index wraps, and the loop's ++i brings it back to 0.
                --i;
            }
        }
    }
    if (pts.size() < 3) pts.clear();
    return pts;
}

// The three vectors run in parallel, one entry per contour. Depth counts the contours around this
// one: 0 and 2 are solid, 1 and 3 are holes.
struct Prepared {
    std::vector<Contour> contours;  // solids counter-clockwise, holes clockwise
    std::vector<int> depth;
    std::vector<int> parent;  // index of the solid a hole belongs to, -1 for solids
};

Prepared Prepare(const std::vector<Contour>& input) {
    float extent = 0.0f;
    for (const auto& c : input)
        for (const auto& p : c) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
    // The tolerance follows the largest coordinate, so outlines in pixels and in units are cleaned
    // alike. A reach of 500 gives 0.0005, and below 1 it stays at 0.000001.
    const float eps = std::max(extent, 1.0f) * 1e-6f;

    Prepared out;
    for (const auto& c : input) {
        Contour cleaned = Clean(c, eps);
        if (cleaned.size() >= 3 && std::fabs(SignedArea(cleaned)) > eps * eps)
            out.contours.push_back(std::move(cleaned));
    }
    const size_t n = out.contours.size();
    out.depth.assign(n, 0);
    out.parent.assign(n, -1);
    std::vector<float> area(n);
    for (size_t i = 0; i < n; ++i) area[i] = std::fabs(SignedArea(out.contours[i]));
    std::vector<int> smallestContainer(n, -1);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            // Only a strictly larger contour can contain another, so two equal copies do not nest
            // in each other.
            if (i == j || area[j] <= area[i]) continue;
            // Testing a single point is enough as long as contours do not cross each other.
            if (!PointInContour(out.contours[j], out.contours[i][0])) continue;
            ++out.depth[i];
            const int cur = smallestContainer[i];
            if (cur < 0 || area[j] < area[static_cast<size_t>(cur)])
                smallestContainer[i] = static_cast<int>(j);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const bool hole = out.depth[i] % 2 == 1;
        const bool ccw = SignedArea(out.contours[i]) > 0.0f;
        // True in the two wrong cases, a hole running counter-clockwise or a solid running
        // clockwise. Ear clipping and the wall normals both need the interior on the left.
        if (hole == ccw) std::reverse(out.contours[i].begin(), out.contours[i].end());
        // The smallest container is the innermost one. A hole at depth 3 therefore belongs to the
        // island at depth 2, not to the outer solid at depth 0.
        if (hole) out.parent[i] = smallestContainer[i];
    }
    return out;
}

bool SegmentsCross(const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& q1,
                   const glm::vec2& q2) {
    // Shared end points are not crossings: bridges and ears meet the outline there.
    if (p1 == q1 || p1 == q2 || p2 == q1 || p2 == q2) return false;
    const float d1 = Orient(q1, q2, p1), d2 = Orient(q1, q2, p2);
    const float d3 = Orient(p1, p2, q1), d4 = Orient(p1, p2, q2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Called only for points already known to lie on the line through a and b, so a bounding box
    // test settles it.
    auto onSegment = [](const glm::vec2& a, const glm::vec2& b, const glm::vec2& p) {
        return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
               std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
    };
    // An end point resting on the other segment counts as a crossing, so a bridge cannot graze a
    // foreign vertex.
    return (d1 == 0 && onSegment(q1, q2, p1)) || (d2 == 0 && onSegment(q1, q2, p2)) ||
           (d3 == 0 && onSegment(p1, p2, q1)) || (d4 == 0 && onSegment(p1, p2, q2));
}

// A circular doubly linked list held in a vector. Ids are vector positions and stay valid as it
// grows, and removed nodes keep their slot. After bridging, two nodes may refer to the same point.
struct Ring {
    struct Node {
        uint32_t point;
        int prev;
        int next;
    };
    std::vector<Node> nodes;
    int head = -1;
    int count = 0;

    // A negative `after` starts the ring with one node linked to itself, so pass it only while the
    // ring is empty.
    int Insert(uint32_t point, int after) {
        const int id = static_cast<int>(nodes.size());
        if (after < 0) {
            nodes.push_back({point, id, id});
            head = id;
        } else {
            const int nx = nodes[static_cast<size_t>(after)].next;
            nodes.push_back({point, after, nx});
            nodes[static_cast<size_t>(after)].next = id;
            nodes[static_cast<size_t>(nx)].prev = id;
        }
        ++count;
        return id;
    }
    void Remove(int id) {
        Node& n = nodes[static_cast<size_t>(id)];
        nodes[static_cast<size_t>(n.prev)].next = n.next;
        nodes[static_cast<size_t>(n.next)].prev = n.prev;
        if (head == id) head = n.next;
        --count;
    }
    // The reference dies when Insert grows the vector, so keep ids across insertions rather than
    // references.
    Node& operator[](int id) { return nodes[static_cast<size_t>(id)]; }
};

// True when the direction from the ring node towards `to` enters the polygon's inside.
bool LocallyInside(Ring& ring, const std::vector<glm::vec2>& pts, int node, const glm::vec2& to) {
    const glm::vec2& a = pts[ring[node].point];
    const glm::vec2& p = pts[ring[ring[node].prev].point];
    const glm::vec2& n = pts[ring[ring[node].next].point];
    const glm::vec2 d = to - a;
    // At a convex corner the direction must fall between both edges. At a reflex corner it must
    // merely avoid the outer wedge.
    if (Cross(a - p, n - a) >= 0.0f) return Cross(n - a, d) > 0.0f && Cross(d, p - a) > 0.0f;
    return !(Cross(p - a, d) >= 0.0f && Cross(d, n - a) >= 0.0f);
}

bool CrossesAny(const std::vector<std::pair<glm::vec2, glm::vec2>>& edges, const glm::vec2& a,
                const glm::vec2& b) {
    for (const auto& e : edges)
        if (SegmentsCross(a, b, e.first, e.second)) return true;
    return false;
}

// Consumes the ring and appends point indices to out, three per triangle. The ring must run
// counter-clockwise.
void ClipEars(Ring& ring, const std::vector<glm::vec2>& pts, std::vector<uint32_t>& out) {
    auto isEar = [&](int id) {
        const int ia = ring[id].prev, ic = ring[id].next;
        const glm::vec2& a = pts[ring[ia].point];
        const glm::vec2& b = pts[ring[id].point];
        const glm::vec2& c = pts[ring[ic].point];
        if (Orient(a, b, c) <= 0.0f) return false;
        for (int n = ring[ic].next; n != ia; n = ring[n].next) {
            const glm::vec2& p = pts[ring[n].point];
            // Compared by position, not by index, because a bridge puts the same point into the
            // ring twice and its twin must not block the ear.
            if (p == a || p == b || p == c) continue;
            if (Orient(a, b, p) >= 0.0f && Orient(b, c, p) >= 0.0f && Orient(c, a, p) >= 0.0f)
                return false;
        }
        return true;
    };
    int cur = ring.head;
    int misses = 0;
    while (ring.count > 3) {
        if (isEar(cur)) {
            out.insert(out.end(),
                       {ring[ring[cur].prev].point, ring[cur].point, ring[ring[cur].next].point});
            const int nx = ring[cur].next;
            ring.Remove(cur);
            cur = nx;
            misses = 0;
            continue;
        }
        cur = ring[cur].next;
        // Only a full lap without an ear goes on to the fallback below.
        if (++misses < ring.count) continue;
        // No clean ear left (rounding or touching contours): drop a flat vertex if there is
        // one, else cut the most convex corner so the loop always ends.
        int best = cur;
        float bestTurn = std::numeric_limits<float>::lowest();
        for (int i = 0, id = cur; i < ring.count; ++i, id = ring[id].next) {
            const float turn = Orient(pts[ring[ring[id].prev].point], pts[ring[id].point],
                                      pts[ring[ring[id].next].point]);
            if (std::fabs(turn) == 0.0f) {
                best = id;
                bestTurn = 0.0f;
                break;
            }
            if (turn > bestTurn) {
                bestTurn = turn;
                best = id;
            }
        }
        // A flat vertex has no area and goes without a triangle. Either way one node leaves the
        // ring, which is what guarantees progress.
        if (bestTurn > 0.0f)
            out.insert(out.end(), {ring[ring[best].prev].point, ring[best].point,
                                   ring[ring[best].next].point});
        cur = ring[best].next;
        ring.Remove(best);
        misses = 0;
    }
    if (ring.count == 3) {
        const int a = ring.head;
        const int b = ring[a].next, c = ring[b].next;
        if (Orient(pts[ring[a].point], pts[ring[b].point], pts[ring[c].point]) > 0.0f)
            out.insert(out.end(), {ring[a].point, ring[b].point, ring[c].point});
    }
}

}  // namespace

// Shoelace sum, in double so that large coordinates do not swallow a small area. The unit square
// sums to 2 and returns 1; an empty contour returns 0.
float SignedArea(const Contour& c) {
    double sum = 0.0;
    for (size_t i = 0, n = c.size(); i < n; ++i) {
        const auto& a = c[i];
        const auto& b = c[(i + 1) % n];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return static_cast<float>(sum * 0.5);
}

// Counts the edges crossed by a ray towards +x; an odd count means inside, whatever the winding.
bool PointInContour(const Contour& c, const glm::vec2& p) {
    bool inside = false;
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        // The one-sided comparison counts a vertex lying on the ray once, and skips horizontal
        // edges, which would divide by zero.
        if ((c[i].y > p.y) != (c[j].y > p.y) &&
            p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
            inside = !inside;
    }
    return inside;
}

Triangulation TriangulateContours(const std::vector<Contour>& input) {
    const Prepared prep = Prepare(input);
    Triangulation tri;
    // Point k of contour i sits at firstPoint[i] + k in the shared point list.
    std::vector<uint32_t> firstPoint(prep.contours.size());
    for (size_t i = 0; i < prep.contours.size(); ++i) {
        firstPoint[i] = static_cast<uint32_t>(tri.points.size());
        tri.points.insert(tri.points.end(), prep.contours[i].begin(), prep.contours[i].end());
    }
    const auto& pts = tri.points;

    for (size_t s = 0; s < prep.contours.size(); ++s) {
        if (prep.depth[s] % 2 != 0) continue;
        Ring ring;
        int last = -1;
        for (size_t k = 0; k < prep.contours[s].size(); ++k)
            last = ring.Insert(firstPoint[s] + static_cast<uint32_t>(k), last);

        std::vector<size_t> holes;
        for (size_t h = 0; h < prep.contours.size(); ++h)
            if (prep.parent[h] == static_cast<int>(s)) holes.push_back(h);
        // Rightmost holes first, so each bridge heads towards the part already merged.
        auto maxX = [&](size_t h) {
            float m = std::numeric_limits<float>::lowest();
            for (const auto& p : prep.contours[h]) m = std::max(m, p.x);
            return m;
        };
        std::sort(holes.begin(), holes.end(),
                  [&](size_t a, size_t b) { return maxX(a) > maxX(b); });

        std::vector<bool> merged(prep.contours.size(), false);
        for (size_t h : holes) {
            const Contour& hole = prep.contours[h];
            size_t mIndex = 0;
            for (size_t k = 1; k < hole.size(); ++k)
                if (hole[k].x > hole[mIndex].x) mIndex = k;
            const glm::vec2 m = hole[mIndex];

            // Edges the bridge may not cross: the ring, this hole and holes not merged yet.
            std::vector<std::pair<glm::vec2, glm::vec2>> edges;
            // The ring already holds the holes merged so far and their bridges, so a new bridge
            // cannot cut through those either.
            for (int i = 0, id = ring.head; i < ring.count; ++i, id = ring[id].next)
                edges.emplace_back(pts[ring[id].point], pts[ring[ring[id].next].point]);
            for (size_t o : holes) {
                if (merged[o]) continue;
                const Contour& c = prep.contours[o];
                for (size_t k = 0; k < c.size(); ++k)
                    edges.emplace_back(c[k], c[(k + 1) % c.size()]);
            }

            std::vector<std::pair<float, int>> candidates;
            for (int i = 0, id = ring.head; i < ring.count; ++i, id = ring[id].next)
                candidates.emplace_back(glm::distance(pts[ring[id].point], m), id);
            // Nearest first, with the node id breaking ties, so the same input gives the same
            // bridges.
            std::sort(candidates.begin(), candidates.end());
            int bridge = -1;
            for (const auto& [dist, id] : candidates) {
                const glm::vec2& p = pts[ring[id].point];
                if (LocallyInside(ring, pts, id, m) && !CrossesAny(edges, p, m)) {
                    bridge = id;
                    break;
                }
            }
            if (bridge < 0) bridge = candidates.front().second;  // keeps the mesh whole
            merged[h] = true;

            // ring: ... P, M, hole..., M, P, ...
            int at = bridge;
            // Runs one step past the hole's size, so M goes in twice. With the second P below, a
            // square with a square hole becomes 4 + 4 + 2 = 10 nodes and yields 8 triangles when
            // no corner is flat.
            for (size_t k = 0; k <= hole.size(); ++k) {
                const size_t idx = (mIndex + k) % hole.size();
                at = ring.Insert(firstPoint[h] + static_cast<uint32_t>(idx), at);
            }
            ring.Insert(ring[bridge].point, at);
        }
        ClipEars(ring, pts, tri.indices);
    }
    return tri;
}

MeshData ExtrudeContours(const std::vector<Contour>& input, const ExtrudeOptions& options) {
    const Prepared prep = Prepare(input);
    // Triangulating the prepared contours lets the caps start from the same cleaned points as the
    // walls, so their rims meet.
    const Triangulation tri = TriangulateContours(prep.contours);
    MeshData mesh;
    if (tri.points.empty()) return mesh;

    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const auto& p : tri.points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The minimum keeps the UV division finite if the outline has no extent on one axis.
    const glm::vec2 span = glm::max(hi - lo, glm::vec2(1e-6f));
    const float zFront = -options.depth * 0.5f, zBack = options.depth * 0.5f;

    for (int side = 0; side < 2; ++side) {
        const float z = side == 0 ? zFront : zBack;
        const glm::vec3 normal(0, 0, side == 0 ? -1.0f : 1.0f);
        const auto base = static_cast<uint32_t>(mesh.positions.size());
        for (const auto& p : tri.points) {
            const glm::vec2 t = (p - lo) / span;
            // The back cap mirrors u so that a picture reads the right way round from behind.
            // Flipping y puts v = 0 at the top.
            mesh.AddVertex({p, z}, normal, {side == 0 ? t.x : 1.0f - t.x, 1.0f - t.y});
        }
        for (size_t i = 0; i + 2 < tri.indices.size(); i += 3)
            mesh.AddTriangleFacing(base + tri.indices[i], base + tri.indices[i + 1],
                                   base + tri.indices[i + 2], normal);
    }

    // Walls measure u in units of the larger span, so u may pass 1. Around a 2 by 1 rectangle it
    // runs from 0 to 3.
    const float vScale = std::max(span.x, span.y);
    for (const auto& c : prep.contours) {
        float run = 0.0f;
        for (size_t k = 0; k < c.size(); ++k) {
            const glm::vec2 a = c[k], b = c[(k + 1) % c.size()];
            const glm::vec2 d = b - a;
            const float len = glm::length(d);
            // Solids run counter-clockwise and holes clockwise, so (dy, -dx) always points
            // away from the filled side.
            const glm::vec3 n = glm::vec3(glm::normalize(glm::vec2(d.y, -d.x)), 0.0f);
            const float u0 = run / vScale, u1 = (run + len) / vScale;
            run += len;
            // Every wall segment gets four vertices of its own, because neighbours differ in
            // normal and would otherwise shade as if rounded.
            const uint32_t i0 = mesh.AddVertex({a, zFront}, n, {u0, 0});
            const uint32_t i1 = mesh.AddVertex({b, zFront}, n, {u1, 0});
            const uint32_t i2 = mesh.AddVertex({b, zBack}, n, {u1, 1});
            const uint32_t i3 = mesh.AddVertex({a, zBack}, n, {u0, 1});
            mesh.AddTriangleFacing(i0, i1, i2, n);
            mesh.AddTriangleFacing(i0, i2, i3, n);
        }
    }
    return mesh;
}

}  // namespace zv

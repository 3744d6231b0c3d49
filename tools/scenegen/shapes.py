"""Silhouettes as signed distances in the unit square (-1..1, y up, negative inside), shared by
the puzzle pictures and the button icons."""
import math


def circle(x, y, cx=0, cy=0, r=1):
    return math.hypot(x - cx, y - cy) - r


def box(x, y, cx=0, cy=0, hw=1, hh=1, r=0.0):
    qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def poly(x, y, pts):
    d, s = 1e9, 1
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[i - 1]
        ex, ey = bx - ax, by - ay
        wx, wy = x - ax, y - ay
        t = max(0, min(1, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        d = min(d, math.hypot(wx - ex * t, wy - ey * t))
        if (ay <= y < by or by <= y < ay) and x < ax + (y - ay) * ex / ey:
            s = -s
    return s * d


def star(x, y, points=5, ro=0.95, ri=0.42):
    pts = []
    for i in range(points * 2):
        a = math.pi / 2 + i * math.pi / points
        r = ro if i % 2 == 0 else ri
        pts.append((r * math.cos(a), r * math.sin(a) - 0.05))
    return poly(x, y, pts)


def heart(x, y):
    return min(circle(x, y, -0.42, 0.3, 0.5), circle(x, y, 0.42, 0.3, 0.5),
               poly(x, y, [(-0.88, 0.12), (0.88, 0.12), (0, -0.9)]))


def segment(x, y, ax, ay, bx, by, r):
    """A stroke from a to b, r thick on each side, round ends."""
    ex, ey = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
    return math.hypot(x - ax - ex * t, y - ay - ey * t) - r


def arc(x, y, r, width, start, end, cx=0, cy=0):
    """A ring r across, width thick, from angle start to end (radians, anticlockwise from +x),
    with round ends."""
    a = math.atan2(y - cy, x - cx)
    span = (end - start) % (2 * math.pi)
    if (a - start) % (2 * math.pi) <= span:
        return abs(math.hypot(x - cx, y - cy) - r) - width
    ends = [(cx + r * math.cos(t), cy + r * math.sin(t)) for t in (start, end)]
    return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width


def cover(d, px):
    """Anti-aliased coverage of a distance given in unit-square units, px units a pixel."""
    return max(0.0, min(1.0, 0.5 - d / px))



/*
 * Measures how well listed objects can be seen, by comparing renders of the same view. Look draws
 * an id image of the scene, the finished picture, and then each object by itself. Seen pixels over
 * solo pixels give the visible share, the picture gives the lightness, and the solo silhouettes
 * give height and gaps; broken rules become fault texts. CardBox yields crop boxes in the same
 * top-down pixel coordinates that ContactSheet takes, and ContactSheet copies pictures into tiles
 * until Save writes them out as one image.
 */
#include "Sight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include <glm/geometric.hpp>

#include "platform/appkit/AppServices.h"
#include "platform/core/Camera.h"
#include "platform/core/Node.h"
#include "platform/render/Renderer.h"
#include "platform/render_scene/DisplaySystem.h"
#include "platform/render_scene/Renderers.h"
#include "platform/ui/UiSystem.h"

namespace {

// Look skips ids above the number of objects, so a mesh with this id hides what is behind it
// without being counted for anyone.
constexpr std::uint32_t kOther = 0xffffff;

struct Silhouette {
    std::vector<glm::ivec2> pixels;
    // Starts inside out, so the first Add sets both corners. Both corners are inclusive; with no
    // pixels the box stays inverted.
    glm::ivec4 box{1 << 30, 1 << 30, -1, -1};
    void Add(int x, int y) {
        pixels.push_back({x, y});
        box = {std::min(box.x, x), std::min(box.y, y), std::max(box.z, x), std::max(box.w, y)};
    }
};

// An object's silhouette with nothing else drawn.
Silhouette SoloSilhouette(zv::DisplaySystem& display, const zv::Node* only) {
    const zv::Bitmap solo = display.RenderIdsNow([&](const zv::MeshRenderer& r) {
        // Walks up the parents, so meshes on child nodes count as part of the object.
        for (const zv::Node* n = &r.node(); n; n = n->Parent())
            if (n == only) return std::uint32_t{1};
        return std::uint32_t{0};
    });
    Silhouette out;
    for (int y = 0; y < solo.height; ++y)
        for (int x = 0; x < solo.width; ++x)
            if (zv::IdOfPixel(solo.At(x, y)) == 1) out.Add(x, y);
    return out;
}

// The object a mesh belongs to (its index + 1), kOther for any other mesh, 0 for the card
// picture.
std::uint32_t IdOf(const zv::MeshRenderer& r, const std::map<const zv::Node*, std::uint32_t>& ids) {
    // The nearest match going up wins: a "CardPicture" node below an object takes its meshes out
    // of that object's count.
    for (const zv::Node* n = &r.node(); n; n = n->Parent()) {
        if (n->name == "CardPicture") return 0;
        if (auto it = ids.find(n); it != ids.end()) return it->second;
    }
    return kOther;
}

// Turns an 8-bit sRGB channel into linear light from 0 to 1. Grey 118 gives 0.463, then about
// 0.18, the default minLuminance.
double Linear(double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Free pixels between two silhouettes, up to a limit: 0 when they touch or overlap.
int GapBetween(const Silhouette& a, const Silhouette& b, int limit) {
    // Centres limit + 1 apart already leave limit free pixels, so nothing farther can change the
    // result.
    const int r = limit + 1;
    // An empty silhouette also leaves here, since its inverted box lies beyond any other. The mask
    // size below relies on that.
    if (b.box.x > a.box.z + r || b.box.z < a.box.x - r || b.box.y > a.box.w + r ||
        b.box.w < a.box.y - r)
        return limit;
    const glm::ivec2 origin{a.box.x - r, a.box.y - r};
    const int w = a.box.z - a.box.x + 1 + 2 * r, h = a.box.w - a.box.y + 1 + 2 * r;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h), 0);
    for (auto p : a.pixels)
        mask[static_cast<std::size_t>((p.y - origin.y) * w + p.x - origin.x)] = 1;
    double best = limit + 1;
    for (auto p : b.pixels) {
        const glm::ivec2 q = p - origin;
        // Outside the grown box, a pixel is more than r from every pixel of a.
        if (q.x < 0 || q.y < 0 || q.x >= w || q.y >= h) continue;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int x = q.x + dx, y = q.y + dy;
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                if (mask[static_cast<std::size_t>(y * w + x)])
                    best = std::min(best, std::sqrt(static_cast<double>(dx * dx + dy * dy)));
            }
    }
    // Pixels whose centres are d apart leave d - 1 free pixels between them.
    return std::min(limit, static_cast<int>(std::ceil(best - 1e-9)) - 1);
}

}  // namespace

// The pointers must be non-null and each object listed once: a repeated node keeps only its last
// id, which leaves the earlier entry with no seen pixels.
SceneSight Sight::Look(const std::vector<zv::Node*>& objects, const SightRules& rules) {
    SceneSight out;
    zv::DisplaySystem& display = *services_.Display();
    std::map<const zv::Node*, std::uint32_t> ids;
    for (std::size_t i = 0; i < objects.size(); ++i)
        ids[objects[i]] = static_cast<std::uint32_t>(i + 1);
    const zv::Bitmap all =
        display.RenderIdsNow([&](const zv::MeshRenderer& r) { return IdOf(r, ids); });
    // Slot 0 stays unused, so ids index both vectors directly.
    std::vector<int> seen(objects.size() + 1, 0);
    std::vector<glm::dvec2> light(objects.size() + 1, glm::dvec2(0));
    out.picture = display.RenderNow();
    // The buttons over the view hide what lies under them too.
    zv::UiSystem& ui = services_.Ui();
    for (int y = 0; y < all.height; ++y)
        for (int x = 0; x < all.width; ++x) {
            // The same x and y address the id image and the picture, so both renders must have the
            // same size and show the same moment.
            const std::uint32_t id = zv::IdOfPixel(all.At(x, y));
            if (id == 0 || id > objects.size()) continue;
            // Controls are looked up with y growing upwards, at pixel centres: in an image 600
            // high, row 0 asks at 599.5.
            if (ui.ControlAt({x + 0.5f, all.height - y - 0.5f})) continue;
            ++seen[id];
            const glm::u8vec4 c = out.picture.At(x, y);
            // x sums the luminance and y counts the pixels. The weights apply to linear light,
            // hence Linear first.
            light[id] +=
                glm::dvec2(0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b), 1.0);
        }

    std::vector<Silhouette> alone(objects.size());
    zv::Camera* cam = zv::Camera::Main();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        alone[i] = SoloSilhouette(display, objects[i]);
        ObjectSight s;
        s.pixels = static_cast<int>(alone[i].pixels.size());
        s.visible = s.pixels ? static_cast<double>(seen[i + 1]) / s.pixels : 0.0;
        // Averages the seen pixels only. A wholly hidden object gets 0, and so breaks the
        // luminance rule as well.
        s.luminance = light[i + 1].y > 0 ? light[i + 1].x / light[i + 1].y : 0.0;
        // Across the row: perpendicular to the row's direction on screen.
        glm::vec2 along(1, 0);
        if (cam && objects[i]->Parent()) {
            const glm::vec3 p = objects[i]->WorldPosition();
            const glm::vec3 axis =
                glm::vec3(objects[i]->Parent()->WorldMatrix() * glm::vec4(1, 0, 0, 0));
            const glm::vec3 a = cam->WorldToScreenPoint(p);
            // A short step keeps the direction local to the object, as perspective can bend it
            // over a longer one. Normalizing takes out the parent's scale.
            const glm::vec3 b = cam->WorldToScreenPoint(p + glm::normalize(axis) * 0.01f);
            const glm::vec2 d(b.x - a.x, -(b.y - a.y));  // screen y grows downwards here
            // A row pointing straight at the camera has no direction on screen; the horizontal
            // default then stays, and tall is plain height.
            if (glm::length(d) > 1e-6f) along = glm::normalize(d);
        }
        const glm::vec2 across(-along.y, along.x);
        float lo = 1e9f, hi = -1e9f;
        for (auto p : alone[i].pixels) {
            const float t = glm::dot(across, glm::vec2(p));
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        // Counts both end pixels: centres from 10 to 49 span 39, so 40 px, which just meets the
        // default minTall.
        s.tall = s.pixels ? static_cast<int>(std::lround(hi - lo)) + 1 : 0;
        out.objects.push_back(s);
    }
    for (std::size_t i = 0; i < objects.size(); ++i)
        for (std::size_t j = i + 1; j < objects.size(); ++j) {
            // Looks 3 px past the rule so that near misses still get a true figure. With minGap 3,
            // gaps are capped at 6, and 99 remains only when there is no second object.
            const int gap = GapBetween(alone[i], alone[j], rules.minGap + 3);
            out.objects[i].gap = std::min(out.objects[i].gap, gap);
            out.objects[j].gap = std::min(out.objects[j].gap, gap);
            if (gap < rules.minGap)
                out.faults.push_back("objects " + std::to_string(i + 1) + " and " +
                                     std::to_string(j + 1) + ": " + std::to_string(gap) +
                                     " px apart");
        }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ObjectSight& s = out.objects[i];
        const std::string who = "object " + std::to_string(i + 1) + " (" + objects[i]->name + ")";
        char buf[160];
        // One fault is enough here: the zero measurements would break the other rules too.
        if (s.pixels == 0) {
            out.faults.push_back(who + ": not on screen");
            continue;
        }
        const glm::ivec4 b = alone[i].box;
        // The box is inclusive, so reaching the outermost row or column already counts as cut.
        if (b.x <= 0 || b.y <= 0 || b.z >= out.picture.width - 1 || b.w >= out.picture.height - 1)
            out.faults.push_back(who + ": cut by the edge of the screen");
        if (s.visible < rules.minVisible) {
            std::snprintf(buf, sizeof buf, ": %.0f %% of it seen", 100.0 * s.visible);
            out.faults.push_back(who + buf);
        }
        if (s.tall < rules.minTall)
            out.faults.push_back(who + ": " + std::to_string(s.tall) + " px tall");
        if (s.luminance < rules.minLuminance) {
            std::snprintf(buf, sizeof buf, ": luminance %.2f", s.luminance);
            out.faults.push_back(who + buf);
        }
    }
    return out;
}

// When nothing is drawn, pixels and centre are 0 but box is the inverted one, so check pixels
// before using it.
Outline Sight::Alone(const zv::Node* object) {
    const Silhouette s = SoloSilhouette(*services_.Display(), object);
    Outline out;
    out.pixels = static_cast<int>(s.pixels.size());
    out.box = s.box;
    for (auto p : s.pixels) out.centre += glm::vec2(p);
    if (out.pixels) out.centre /= static_cast<float>(out.pixels);
    return out;
}

void ContactSheet::Add(const zv::Bitmap& picture, glm::ivec4 crop, bool bad) {
    if (crop.z <= crop.x || crop.w <= crop.y) crop = {0, 0, picture.width, picture.height};
    crop = glm::clamp(crop, glm::ivec4(0),
                      glm::ivec4(picture.width, picture.height, picture.width, picture.height));
    // Keep the tile's aspect: widen the crop around its centre.
    const float aspect = static_cast<float>(tile_.x) / static_cast<float>(tile_.y);
    const glm::vec2 c(0.5f * (crop.x + crop.z), 0.5f * (crop.y + crop.w));
    glm::vec2 half(0.5f * (crop.z - crop.x), 0.5f * (crop.w - crop.y));
    // Only ever grows the crop. For a 360 by 270 tile, a 100 by 100 crop becomes about 133 by 100.
    if (half.x < half.y * aspect)
        half.x = half.y * aspect;
    else
        half.y = half.x / aspect;
    // The dark fill shows wherever the widened crop reaches past the picture. The slot is taken
    // from count_, which Skip also advances, leaving a blank place.
    Tile t{zv::Bitmap::Filled(tile_.x, tile_.y, {40, 40, 48, 255}), bad, count_++};
    for (int y = 0; y < tile_.y; ++y)
        for (int x = 0; x < tile_.x; ++x) {
            const int sx = static_cast<int>(c.x - half.x + (x + 0.5f) * 2 * half.x / tile_.x);
            const int sy = static_cast<int>(c.y - half.y + (y + 0.5f) * 2 * half.y / tile_.y);
            if (sx >= 0 && sy >= 0 && sx < picture.width && sy < picture.height)
                t.image.Set(x, y, picture.At(sx, sy));
        }
    if (bad)
        for (int y = 0; y < tile_.y; ++y)
            for (int x = 0; x < tile_.x; ++x)
                if (x < 4 || y < 4 || x >= tile_.x - 4 || y >= tile_.y - 4)
                    t.image.Set(x, y, {230, 30, 30, 255});
    tiles_.push_back(std::move(t));
}

bool ContactSheet::Save(const std::string& path) const {
    // Rounds up: 5 slots need 2 rows. Skipped slots count too, and an empty sheet still gets one
    // row.
    const int cols = 4, rows = (count_ + cols - 1) / cols, pad = 6;
    zv::Bitmap sheet =
        zv::Bitmap::Filled(cols * (tile_.x + pad) + pad, std::max(rows, 1) * (tile_.y + pad) + pad,
                           {250, 250, 250, 255});
    for (const Tile& t : tiles_) {
        // With default tiles, slot 5 is column 1, row 1, and starts at (372, 282).
        const int ox = pad + (t.slot % cols) * (tile_.x + pad);
        const int oy = pad + (t.slot / cols) * (tile_.y + pad);
        for (int y = 0; y < tile_.y; ++y)
            for (int x = 0; x < tile_.x; ++x) sheet.Set(ox + x, oy + y, t.image.At(x, y));
    }
    return zv::SaveImageFile(sheet, path);
}

glm::ivec4 CardBox(const zv::Node& card, glm::vec2 size, glm::ivec2 screen) {
    zv::Camera* cam = zv::Camera::Main();
    // Starts inside out for the min and max below. Corners off the screen are not clamped here;
    // ContactSheet::Add does that.
    glm::ivec4 box{screen.x, screen.y, 0, 0};
    if (!cam) return {0, 0, screen.x, screen.y};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the x side and bit 1 the z side, which gives the four corners.
        const glm::vec3 local((i & 1 ? 0.5f : -0.5f) * size.x, 0, (i & 2 ? 0.5f : -0.5f) * size.y);
        const glm::vec3 p =
            cam->WorldToScreenPoint(glm::vec3(card.WorldMatrix() * glm::vec4(local, 1)));
        const int x = static_cast<int>(p.x), y = screen.y - static_cast<int>(p.y);
        box = {std::min(box.x, x), std::min(box.y, y), std::max(box.z, x), std::max(box.w, y)};
    }
    return box;
}

std::string ContactSheetFolder() {
    if (const char* dir = std::getenv("ZIVREL_CONTACT_SHEETS")) return dir;
    return ZIVREL_CONTACT_SHEETS_DIR;
}

/*
 * Turns the characters of a font file into polygon outlines and joins them into one extruded mesh.
 * Open starts FreeType and loads a face; Glyph has FreeType walk an outline through four
 * callbacks, which collect flattened contours in a Flattener passed as the user pointer.
 * MakeTextMesh shifts each glyph's contours by the advances before it and extrudes the whole set
 * at once. Glyph is const but loads into the one glyph slot of the face, so calls on the same font
 * must not overlap between threads.
 */
#include "platform/render/GlyphOutline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "platform/base/Log.h"

namespace zv {

struct OutlineFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first because closing the library also frees its faces. The null checks let an
    // Open that stopped halfway clean up.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

std::unique_ptr<OutlineFont> OutlineFont::Open(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        Log::Warning("OutlineFont: FreeType failed to start");
        return nullptr;
    }
    // Face 0 is the first in the file. Bitmap-only fonts are refused, since Glyph needs outlines.
    if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0 ||
        !FT_IS_SCALABLE(impl->face)) {
        Log::Warning("OutlineFont: cannot open " + path);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<OutlineFont> font(new OutlineFont());
    font->impl_ = std::move(impl);
    return font;
}

std::string OutlineFont::DefaultNumeralFontPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
OutlineFont::~OutlineFont() = default;

namespace {

struct Flattener {
    std::vector<Contour> contours;
    // Last point reached, in scaled units; the curve callbacks need it because FreeType passes
    // only the control and end points.
    glm::vec2 pen{0.0f};
    float scale = 1.0f;
    int steps = 8;

    glm::vec2 P(const FT_Vector* v) const {
        return {static_cast<float>(v->x) * scale, static_cast<float>(v->y) * scale};
    }
};

// Each callback returns 0 to let the walk go on; another value would stop it.
int MoveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->contours.emplace_back();
    f->pen = f->P(to);
    f->contours.back().push_back(f->pen);
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->pen = f->P(to);
    f->contours.back().push_back(f->pen);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const glm::vec2 p0 = f->pen, p1 = f->P(control), p2 = f->P(to);
    // Starts at 1 because p0 is already in the contour, and ends at t = 1, exactly on p2. Halfway
    // the weights are 0.25, 0.5 and 0.25.
    for (int i = 1; i <= f->steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(f->steps);
        const float u = 1.0f - t;
        f->contours.back().push_back(u * u * p0 + 2.0f * u * t * p1 + t * t * p2);
    }
    f->pen = p2;
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const glm::vec2 p0 = f->pen, p1 = f->P(c1), p2 = f->P(c2), p3 = f->P(to);
    for (int i = 1; i <= f->steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(f->steps);
        const float u = 1.0f - t;
        f->contours.back().push_back(u * u * u * p0 + 3.0f * u * u * t * p1 +
                                     3.0f * u * t * t * p2 + t * t * t * p3);
    }
    f->pen = p3;
    return 0;
}

}  // namespace

std::optional<GlyphShape> OutlineFont::Glyph(char32_t codePoint, float emHeight,
                                             int curveSteps) const {
    FT_Face face = impl_->face;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0 is the font's missing-glyph entry.
    if (index == 0) return std::nullopt;
    // Unscaled font units keep the outline exact; we scale to em ourselves.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;

    Flattener f;
    // With 2048 units per em and emHeight 1, a coordinate of 1024 becomes 0.5.
    f.scale = emHeight / static_cast<float>(face->units_per_EM);
    // With no steps a curve would add no points, not even its end; one step gives a straight
    // chord.
    f.steps = std::max(1, curveSteps);
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &f) != 0) return std::nullopt;

    GlyphShape shape;
    shape.contours = std::move(f.contours);
    shape.advance = static_cast<float>(face->glyph->advance.x) * f.scale;
    return shape;
}

MeshData MakeTextMesh(const OutlineFont& font, const std::u32string& text,
                      const NumeralMeshOptions& options) {
    std::vector<Contour> all;
    float penX = 0.0f;
    for (char32_t cp : text) {
        auto glyph = font.Glyph(cp, options.emHeight, options.curveSteps);
        // A missing glyph leaves no gap, while a space has no contours but still moves the pen.
        if (!glyph) continue;
        for (auto& c : glyph->contours) {
            for (auto& p : c) p.x += penX;
            all.push_back(std::move(c));
        }
        penX += glyph->advance;
    }
    MeshData mesh = ExtrudeContours(all, {options.depth});
    if (options.center && !mesh.positions.empty()) {
        // Only x and y are centred; z stays as the extrusion set it.
        const glm::vec3 c = mesh.ComputeBounds().Center();
        for (auto& p : mesh.positions) p -= glm::vec3(c.x, c.y, 0.0f);
    }
    return mesh;
}

}  // namespace zv

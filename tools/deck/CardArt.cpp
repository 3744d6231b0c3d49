#include "CardArt.h"

#include <cmath>
#include <vector>

#include <fribidi.h>

#include "platform/base/Text.h"

namespace zv::deck {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Own generator so the deck is identical on every standard library.
class Rng {
  public:
    // The seed is mixed first: nearby seeds must not give overlapping streams, or two cards
    // would share most of their texture.
    explicit Rng(std::uint32_t seed) : s_(Mix(seed + 0x632BE59BD9B4E019ull)) {}
    std::uint64_t Next() { return Mix(s_ += 0x9E3779B97F4A7C15ull); }
    static std::uint64_t Mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform(double a, double b) {
        return a + (b - a) * (Next() >> 11) * (1.0 / 9007199254740992.0);
    }
    int Int(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

  private:
    std::uint64_t s_;
};

const Rgb kPalette[] = {{0.90, 0.12, 0.14}, {0.98, 0.55, 0.05}, {0.99, 0.85, 0.10},
                        {0.20, 0.70, 0.25}, {0.05, 0.55, 0.85}, {0.35, 0.25, 0.80},
                        {0.85, 0.25, 0.65}, {0.10, 0.75, 0.70}, {0.55, 0.35, 0.15},
                        {0.98, 0.98, 0.98}, {0.10, 0.10, 0.12}, {0.60, 0.85, 0.20}};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];

void SetRgb(cairo_t* cr, const Rgb& c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Objects' outlines are bold: they are what is left of an object's shape on a small,
// slanted card, and what the tracker finds there.
void FillStroke(cairo_t* cr, const Rgb& fill, double lineWidth = 5.5) {
    SetRgb(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

void StarPath(cairo_t* cr, double cx, double cy, double r, int points, double inner, double rot) {
    for (int i = 0; i < 2 * points; ++i) {
        double rr = (i % 2 == 0) ? r : r * inner;
        double a = rot + i * kPi / points - kPi / 2;
        if (i == 0)
            cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
        else
            cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
    cairo_close_path(cr);
}

// Texture: many overlapping outlined shapes of random kind, size and colour, so that every
// part of every card has its own corners and edges.
void DrawTexture(cairo_t* cr, Rng& rng, int count) {
    for (int i = 0; i < count; ++i) {
        const double x = rng.Uniform(0, kCardWidth), y = rng.Uniform(0, kCardHeight);
        const double s = rng.Uniform(12, 62), rot = rng.Uniform(0, 2 * kPi);
        const Rgb& c = kPalette[rng.Int(kPaletteSize)];
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, rot);
        switch (rng.Int(6)) {
            case 0:
                cairo_arc(cr, 0, 0, s * 0.5, 0, 2 * kPi);
                break;
            case 1:
                cairo_rectangle(cr, -s * 0.5, -s * 0.3, s, s * 0.6);
                break;
            case 2:
                cairo_move_to(cr, 0, -s * 0.6);
                cairo_line_to(cr, s * 0.55, s * 0.45);
                cairo_line_to(cr, -s * 0.55, s * 0.45);
                cairo_close_path(cr);
                break;
            case 3:
                StarPath(cr, 0, 0, s * 0.55, 5 + rng.Int(3), 0.45, 0);
                break;
            case 4:
                cairo_arc(cr, 0, 0, s * 0.5, 0, 2 * kPi);
                cairo_new_sub_path(cr);
                cairo_arc_negative(cr, 0, 0, s * 0.25, 2 * kPi, 0);
                break;
            default:
                cairo_rectangle(cr, -s * 0.6, -s * 0.12, s * 1.2, s * 0.24);
                break;
        }
        FillStroke(cr, c, rng.Uniform(2.0, 4.5));
        cairo_restore(cr);
    }
}

// ---- friendly objects, each drawn centred at (0, 0) within radius r, in the colours the
// 3-D ones have; `c` is the main colour.

void Eye(cairo_t* cr, double x, double y, double r) {
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    FillStroke(cr, {1, 1, 1}, 2);
    cairo_arc(cr, x + r * 0.15, y + r * 0.1, r * 0.55, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.23, 0.21, 0.32);
    cairo_fill(cr);
}

void Ellipse(cairo_t* cr, double x, double y, double rx, double ry, double angle = 0) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
}

void Apple(cairo_t* cr, double r, const Rgb& c) {
    cairo_move_to(cr, 0, -r * 0.55);
    cairo_curve_to(cr, r * 0.9, -r * 1.0, r * 1.1, r * 0.4, r * 0.3, r * 0.9);
    cairo_curve_to(cr, r * 0.1, r * 1.0, -r * 0.1, r * 1.0, -r * 0.3, r * 0.9);
    cairo_curve_to(cr, -r * 1.1, r * 0.4, -r * 0.9, -r * 1.0, 0, -r * 0.55);
    FillStroke(cr, c);
    cairo_move_to(cr, 0, -r * 0.55);
    cairo_line_to(cr, r * 0.1, -r * 0.95);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    Ellipse(cr, r * 0.35, -r * 0.85, r * 0.28, r * 0.14, -0.4);
    FillStroke(cr, {0.36, 0.8, 0.47}, 3);
}

void StarArm(cairo_t* cr, double r, int points, double inner, const Rgb& c) {
    StarPath(cr, 0, 0, r, points, inner, 0);
    FillStroke(cr, c);
}

void Star(cairo_t* cr, double r, const Rgb& c) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    StarArm(cr, r, 5, 0.48, c);
    Eye(cr, -r * 0.17, -r * 0.05, r * 0.12);
    Eye(cr, r * 0.17, -r * 0.05, r * 0.12);
}

void Ball(cairo_t* cr, double r, const Rgb& c) {
    cairo_arc(cr, 0, 0, r * 0.85, 0, 2 * kPi);
    FillStroke(cr, c);
    cairo_move_to(cr, -r * 0.85, 0);
    cairo_curve_to(cr, -r * 0.3, -r * 0.4, r * 0.3, r * 0.4, r * 0.85, 0);
    cairo_move_to(cr, 0, -r * 0.85);
    cairo_curve_to(cr, r * 0.4, -r * 0.3, -r * 0.4, r * 0.3, 0, r * 0.85);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 7);
    cairo_stroke(cr);
}

void Duck(cairo_t* cr, double r, const Rgb& c) {
    Ellipse(cr, r * 0.08, r * 0.3, r * 0.8, r * 0.5);
    FillStroke(cr, c);
    cairo_arc(cr, -r * 0.3, -r * 0.3, r * 0.42, 0, 2 * kPi);
    FillStroke(cr, c);
    cairo_move_to(cr, -r * 0.65, -r * 0.38);
    cairo_line_to(cr, -r * 1.0, -r * 0.26);
    cairo_line_to(cr, -r * 0.65, -r * 0.16);
    cairo_close_path(cr);
    FillStroke(cr, {1.0, 0.61, 0.24}, 3);
    Eye(cr, -r * 0.38, -r * 0.42, r * 0.12);
    Ellipse(cr, r * 0.15, r * 0.28, r * 0.4, r * 0.24, -0.2);
    FillStroke(cr, {c.r * 0.97, c.g * 0.9, c.b * 0.8}, 3);
}

void Fish(cairo_t* cr, double r, const Rgb& c) {
    cairo_move_to(cr, r * 0.4, 0);
    cairo_line_to(cr, r * 0.95, -r * 0.45);
    cairo_line_to(cr, r * 0.95, r * 0.45);
    cairo_close_path(cr);
    FillStroke(cr, {1.0, 0.54, 0.24});
    cairo_arc(cr, -r * 0.1, 0, r * 0.62, 0, 2 * kPi);
    FillStroke(cr, c);
    Eye(cr, -r * 0.36, -r * 0.12, r * 0.14);
}

void Flower(cairo_t* cr, double r, const Rgb& c) {
    // Bold, so that it still reads (and gives the tracker shapes) on a small card.
    cairo_move_to(cr, 0, r * 0.2);
    cairo_line_to(cr, 0, r * 1.0);
    cairo_set_source_rgb(cr, 0.2, 0.6, 0.3);
    cairo_set_line_width(cr, 9);
    cairo_stroke(cr);
    for (int i = 0; i < 5; ++i) {
        const double a = -kPi / 2 + i * 2 * kPi / 5;
        cairo_arc(cr, r * 0.4 * std::cos(a), -r * 0.3 + r * 0.4 * std::sin(a), r * 0.34, 0,
                  2 * kPi);
        FillStroke(cr, c, 4);
    }
    cairo_arc(cr, 0, -r * 0.3, r * 0.26, 0, 2 * kPi);
    FillStroke(cr, {1.0, 0.78, 0.1}, 4);
}

void Balloon(cairo_t* cr, double r, const Rgb& c) {
    Ellipse(cr, 0, -r * 0.3, r * 0.52, r * 0.66);
    FillStroke(cr, c);
    cairo_move_to(cr, 0, r * 0.36);
    cairo_curve_to(cr, r * 0.2, r * 0.55, -r * 0.2, r * 0.8, 0, r * 1.0);
    cairo_set_source_rgb(cr, 0.54, 0.54, 0.66);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

void Car(cairo_t* cr, double r, const Rgb& c) {
    Ellipse(cr, 0, -r * 0.05, r * 0.42, r * 0.45);
    FillStroke(cr, c);
    Ellipse(cr, 0, r * 0.3, r * 0.8, r * 0.34);
    FillStroke(cr, c);
    Ellipse(cr, -r * 0.17, -r * 0.05, r * 0.14, r * 0.2);
    Ellipse(cr, r * 0.17, -r * 0.05, r * 0.14, r * 0.2);
    FillStroke(cr, {0.81, 0.92, 1.0}, 3);
    for (double x : {-0.42, 0.42}) {
        cairo_arc(cr, r * x, r * 0.62, r * 0.25, 0, 2 * kPi);
        FillStroke(cr, {0.35, 0.35, 0.43});
        cairo_arc(cr, r * x, r * 0.62, r * 0.1, 0, 2 * kPi);
        FillStroke(cr, {0.91, 0.91, 0.94}, 2);
    }
}

void Butterfly(cairo_t* cr, double r, const Rgb& c) {
    // Wings spread wide, the upper pair large and the lower small, apart from each other and
    // from the body, so that it reads as a butterfly even when small.
    for (int side : {-1, 1}) {
        cairo_move_to(cr, side * r * 0.08, -r * 0.5);
        cairo_curve_to(cr, side * r * 0.15, -r * 0.85, side * r * 0.2, -r * 0.95, side * r * 0.3,
                       -r * 0.98);
        cairo_set_source_rgb(cr, 0.35, 0.29, 0.48);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        cairo_arc(cr, side * r * 0.3, -r * 0.98, r * 0.07, 0, 2 * kPi);
        cairo_fill(cr);
        Ellipse(cr, side * r * 0.5, -r * 0.28, r * 0.44, r * 0.32, side * -0.4);
        FillStroke(cr, c);
        Ellipse(cr, side * r * 0.62, -r * 0.4, r * 0.13, r * 0.11);
        FillStroke(cr, {1, 1, 1}, 2);
        Ellipse(cr, side * r * 0.4, r * 0.42, r * 0.27, r * 0.22, side * 0.6);
        FillStroke(cr, {0.97, 0.52, 0.72});
    }
    Ellipse(cr, 0, 0, r * 0.1, r * 0.55);
    FillStroke(cr, {0.35, 0.29, 0.48}, 2);
}

void Pencil(cairo_t* cr, double r, const Rgb& c) {
    const double w = r * 0.24;
    cairo_rectangle(cr, -w, -r * 0.7, 2 * w, r * 1.25);
    FillStroke(cr, c);
    cairo_move_to(cr, -w, r * 0.55);
    cairo_line_to(cr, 0, r * 1.0);
    cairo_line_to(cr, w, r * 0.55);
    cairo_close_path(cr);
    FillStroke(cr, {0.96, 0.79, 0.63}, 3);
    cairo_move_to(cr, -w * 0.35, r * 0.84);
    cairo_line_to(cr, 0, r * 1.0);
    cairo_line_to(cr, w * 0.35, r * 0.84);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.43);
    cairo_fill(cr);
    cairo_rectangle(cr, -w, -r * 0.86, 2 * w, r * 0.16);
    FillStroke(cr, {0.78, 0.78, 0.85}, 3);
    cairo_rectangle(cr, -w, -r * 1.0, 2 * w, r * 0.14);
    FillStroke(cr, {0.97, 0.52, 0.72}, 3);
}

void Block(cairo_t* cr, double r, const Rgb& c) {
    cairo_rectangle(cr, -r * 0.75, -r * 0.75, r * 1.5, r * 1.5);
    FillStroke(cr, c);
    cairo_arc(cr, 0, 0, r * 0.35, 0, 2 * kPi);
    FillStroke(cr, {1.0, 0.96, 0.85}, 3);
}

using ObjectFn = void (*)(cairo_t*, double, const Rgb&);
struct Kind {
    const char* name;  // the 3-D template's
    ObjectFn draw;
    Rgb colour;
};
const Kind kKinds[] = {
    {"Apple", Apple, {0.97, 0.42, 0.39}}, {"Ball", Ball, {0.33, 0.6, 0.95}},
    {"Star", Star, {1.0, 0.84, 0.24}},    {"Duck", Duck, {1.0, 0.85, 0.29}},
    {"Car", Car, {0.97, 0.42, 0.39}},     {"Baloon", Balloon, {0.97, 0.52, 0.72}},
    {"Fish", Fish, {1.0, 0.64, 0.25}},    {"Flower", Flower, {0.97, 0.52, 0.72}},
    {"Block", Block, {0.36, 0.8, 0.47}},  {"Butterfly", Butterfly, {0.7, 0.49, 0.93}},
    {"Pencil", Pencil, {1.0, 0.84, 0.24}}};

const Kind* FindKind(const std::string& name) {
    for (const Kind& k : kKinds)
        if (name == k.name) return &k;
    return nullptr;
}

// Text with a white halo, so it reads at a glance over the busy texture.
void CentredText(cairo_t* cr, const std::string& text, double cx, double cy, double size,
                 const Rgb& fill, double outline) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    cairo_text_path(cr, text.c_str());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, outline * 3.2);
    cairo_stroke_preserve(cr);
    SetRgb(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.08);
    cairo_set_line_width(cr, outline);
    cairo_stroke(cr);
}

double TextWidth(cairo_t* cr, const std::string& text, double size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.width;
}

// The second edition's tiles are dark, each in its own colour with two pale slanted bands:
// both editions picture the same kind of object for a number (what the scene counts), the
// first on white discs, and a dark ground turns the contrast of every outline round, so the
// tracker tells the two cards apart; the bands keep a row of the same object from being one
// shape repeated.
void DarkTile(cairo_t* cr, Rng& rng, double r) {
    const Rgb& base = kPalette[rng.Int(9)];
    cairo_save(cr);
    SetRgb(cr, {base.r * 0.35, base.g * 0.35, base.b * 0.35});
    cairo_paint(cr);
    cairo_rotate(cr, rng.Uniform(0, 2 * kPi));
    cairo_rectangle(cr, -r * 2, r * rng.Uniform(0.45, 0.7), r * 4, r * 0.28);
    cairo_rectangle(cr, -r * 2, -r * rng.Uniform(0.75, 0.95), r * 4, r * 0.2);
    SetRgb(cr, {0.5 + 0.5 * base.r, 0.5 + 0.5 * base.g, 0.5 + 0.5 * base.b});
    cairo_fill(cr);
    cairo_restore(cr);
}

// The card's objects in rows, each on a white disc. The second edition lays them out
// otherwise (on dark rounded squares, from five on in other rows, facing the other way), so that
// the two editions' cards of a number differ all over and the tracker never confuses them.
void DrawObjects(cairo_t* cr, const CardDesign& card, double x, double y, double w, double h) {
    const int count = card.number;
    const Kind* kind = FindKind(card.kind);
    if (!kind) return;
    // Its own stream, so the card's texture stays as it was.
    Rng rng(card.seed * 7919u + 20u);
    const bool second = card.edition == 2;
    int cols = count <= 3 ? count : (count <= 4 ? 2 : (count <= 6 ? 3 : 5));
    if (second && count >= 5) cols = (count + 1) / 2;
    const int rows = (count + cols - 1) / cols;
    const double cw = w / cols, ch = h / rows;
    const double r = std::min(cw, ch) * 0.38;
    for (int i = 0; i < count; ++i) {
        const int row = i / cols, col = i % cols;
        // Centre a short last row.
        const int inRow = (row == rows - 1) ? count - row * cols : cols;
        const double ox = (cols - inRow) * cw * 0.5;
        cairo_save(cr);
        cairo_translate(cr, x + ox + (col + 0.5) * cw, y + (row + 0.5) * ch);
        if (second) {
            const double e = r * 1.12, k = r * 0.4;
            cairo_new_sub_path(cr);
            cairo_arc(cr, e - k, -e + k, k, -kPi / 2, 0);
            cairo_arc(cr, e - k, e - k, k, 0, kPi / 2);
            cairo_arc(cr, -e + k, e - k, k, kPi / 2, kPi);
            cairo_arc(cr, -e + k, -e + k, k, kPi, 3 * kPi / 2);
            cairo_close_path(cr);
        } else {
            cairo_arc(cr, 0, 0, r * 1.18, 0, 2 * kPi);
        }
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        if (second) {
            cairo_path_t* tile = cairo_copy_path(cr);
            cairo_save(cr);
            cairo_clip(cr);
            DarkTile(cr, rng, r * 1.2);
            cairo_restore(cr);
            cairo_append_path(cr, tile);
            cairo_path_destroy(tile);
        }
        cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        cairo_rotate(cr, (second ? -1 : 1) * ((i % 3) - 1) * 0.14);
        if (second) cairo_scale(cr, -1, 1);
        const Rgb& c = i < static_cast<int>(card.colours.size()) ? card.colours[i] : kind->colour;
        kind->draw(cr, r, c);
        cairo_restore(cr);
    }
}

void DrawPuzzleArt(cairo_t* cr, double x, double y, double w, double h) {
    // A 2 x 2 jigsaw with knobs, in four colours.
    const Rgb colours[4] = {{0.9, 0.2, 0.2}, {0.1, 0.5, 0.9}, {1.0, 0.8, 0.1}, {0.2, 0.7, 0.3}};
    const double pw = w / 2, ph = h / 2, k = std::min(pw, ph) * 0.18;
    // See-through pieces keep the card's texture (and its features) under the art.
    for (int i = 0; i < 4; ++i) {
        const double px = x + (i % 2) * pw, py = y + (i / 2) * ph;
        cairo_rectangle(cr, px + 4, py + 4, pw - 8, ph - 8);
        SetRgb(cr, colours[i], 0.3);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
    }
    for (int i = 0; i < 4; ++i) {
        const double a = i * kPi / 2;
        const double cx = x + w / 2 + std::cos(a) * pw / 2, cy = y + h / 2 + std::sin(a) * ph / 2;
        cairo_arc(cr, cx, cy, k, 0, 2 * kPi);
        FillStroke(cr, colours[(i + 1) % 4], 4);
    }
    CentredText(cr, "?", x + w / 2, y + h / 2, std::min(w, h) * 0.55, {1, 1, 1}, 8);
}

}  // namespace

bool CanPicture(const std::string& kind) {
    return FindKind(kind) != nullptr;
}

std::string HebrewNumberVisual(int number) {
    static const char* kWords[] = {"אחת", "שתיים", "שלוש",  "ארבע", "חמש",
                                   "שש",  "שבע",   "שמונה", "תשע",  "עשר"};
    if (number < 1 || number > 10) return {};
    std::u32string logical = DecodeUtf8(kWords[number - 1]);
    std::vector<FriBidiChar> in(logical.begin(), logical.end()), out(in.size() + 1);
    FriBidiParType dir = FRIBIDI_PAR_RTL;
    fribidi_log2vis(in.data(), static_cast<FriBidiStrIndex>(in.size()), &dir, out.data(), nullptr,
                    nullptr, nullptr);
    return EncodeUtf8(std::u32string(out.begin(), out.begin() + in.size()));
}

void DrawCard(cairo_t* cr, const CardDesign& card, cairo_font_face_t* fontFace) {
    Rng rng(card.seed);
    cairo_save(cr);
    cairo_set_font_face(cr, fontFace);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    // Paper, then a full-bleed texture behind everything.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kCardWidth, kCardHeight);
    cairo_clip(cr);
    DrawTexture(cr, rng, 260);
    cairo_restore(cr);

    // No panels: the texture stays at full contrast everywhere, which is what makes each
    // card recognisable from any part of it; the numeral and objects carry white halos.
    if (card.number == 0) {
        CentredText(cr, "PUZZLE", 300, 150, 72, {1.0, 0.55, 0.05}, 6);
        DrawPuzzleArt(cr, 170, 420, 260, 230);
    } else {
        const Rgb numeral = kPalette[(card.number * 3 + card.edition) % 9];
        if (card.edition == 2) {
            // The Hebrew word, sized to the panel; the numeral small in the corner.
            const std::string word = HebrewNumberVisual(card.number);
            double size = 170;
            while (size > 40 && TextWidth(cr, word, size) > 420) size -= 6;
            CentredText(cr, word, 300, 200, size, numeral, 8);
            CentredText(cr, std::to_string(card.number), 108, 96, 64, {1, 1, 1}, 5);
        } else {
            CentredText(cr, std::to_string(card.number), 300, 196, 250, numeral, 10);
        }
        // Big and bold: the tracker finds a small card by its large shapes.
        DrawObjects(cr, card, 60, 392, 480, 348);
    }

    // Black border: a clear edge against any desk, and it frames the card when cut.
    cairo_rectangle(cr, 8, 8, kCardWidth - 16, kCardHeight - 16);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
    cairo_set_line_width(cr, 16);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace zv::deck

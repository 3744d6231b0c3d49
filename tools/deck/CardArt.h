#pragma once
// Drawing of the cards with cairo. Cards are laid out in a 600 x 800 unit box; the caller
// scales the cairo context to the output (PNG pixels or PDF points).
#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>

namespace zv::deck {

constexpr double kCardWidth = 600;
constexpr double kCardHeight = 800;

struct Rgb {
    double r, g, b;
};

struct CardDesign {
    std::string name;  // file stem: target1_03, target2_03, puzzle
    int number = 0;    // 0 = puzzle card
    int edition = 1;
    std::uint32_t seed = 1;
    // What the card pictures: the kind of object counted on it in 3-D ("Apple", "Baloon"...),
    // and the colour of each when they differ (else each kind's own).
    std::string kind;
    std::vector<Rgb> colours;
};

// The kinds DrawCard can picture.
bool CanPicture(const std::string& kind);

// fontFace: a cairo font face with Latin digits and Hebrew letters.
void DrawCard(cairo_t* cr, const CardDesign& card, cairo_font_face_t* fontFace);
// The Hebrew word for 1..10 in visual (left-to-right display) order.
std::string HebrewNumberVisual(int number);

}  // namespace zv::deck

// zivrel-deck: draws the cards, the printable sheet and the tracker's card database.
//   zivrel-deck --assets DIR [--font FILE] [--png-width N] [--no-db] OUTDIR
// DIR is the app's asset folder: the Numbers scene there says what each card counts in 3-D
// (and in which colours), and the card pictures the same.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/imgproc.hpp>

#include "CardArt.h"
#include "platform/tracker/CardDatabase.h"

namespace fs = std::filesystem;
using namespace zv::deck;

namespace {

// A PDF point is 1/72 inch and an inch is 25.4 mm, so multiplying millimetres by this gives
// cairo's PDF units.
constexpr double kMm = 72.0 / 25.4;  // PDF points per millimetre
// Keeps the 3:4 shape of the 600 x 800 card box, so one card unit is 0.1 mm both ways. Another
// ratio would stretch the art.
constexpr double kPrintWidthMm = 60, kPrintHeightMm = 80;
constexpr const char* kUsage =
    "usage: zivrel-deck --assets DIR [--font FILE] [--png-width N] [--no-db] OUTDIR\n";

using json = nlohmann::json;

// False covers both a file that won't open and one that isn't valid JSON. The caller can't tell
// them apart.
bool ReadJson(const fs::path& path, json& out) {
    std::ifstream in(path);
    if (!in) return false;
    // The last argument turns parse exceptions off. Bad input comes back as a discarded value,
    // which the next line tests.
    out = json::parse(in, nullptr, false);
    return !out.is_discarded();
}

// The mean colour of a texture picture.
bool MeanColour(const fs::path& path, Rgb& out) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.string().c_str());
    // Cairo reports a failed load through the surface's status, not a null pointer, so the destroy
    // below serves both outcomes.
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        // Rows may be padded, so row starts must come from the stride, not from w * 4.
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* px = cairo_image_surface_get_data(s);
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, px + y * stride + x * 4, 4);  // native-endian ARGB
                // Colour is summed as stored, and cairo stores it premultiplied by alpha, so
                // transparent pixels pull the mean towards black.
                r += (v >> 16) & 0xff;
                g += (v >> 8) & 0xff;
                b += v & 0xff;
            }
        // Scales the 0..255 sums to the 0..1 range of Rgb: four full-red pixels give 1020 / (255 *
        // 4) = 1. The max avoids dividing by zero.
        const double n = 255.0 * std::max(1, w * h);
        out = {r / n, g / n, b / n};
    }
    cairo_surface_destroy(s);
    return ok;
}

// What card n counts in the Numbers scene: its entry's template, followed to the kind it
// shows (a layout's template is an instance of the kind at another size), and the textures.
bool CountedKinds(const fs::path& assets, std::vector<std::string>& kinds,
                  std::vector<std::vector<Rgb>>& colours, std::string& error) {
    json scene;
    if (!ReadJson(assets / "scenes" / "Numbers.json", scene)) {
        error = "cannot read " + (assets / "scenes" / "Numbers.json").string();
        return false;
    }
    // Stays an empty array if no handler matches, which the size check below then catches. If
    // several match, the last one wins.
    json entries = json::array();
    for (const auto& node : scene.value("nodes", json::array()))
        for (const auto& c : node.value("components", json::array()))
            if (c.value("type", "") == "CountModeHandler" && c.contains("_objCount"))
                entries = c["_objCount"];
    // Must come before the loop, which indexes entries 0 to 9 without further checks.
    if (entries.size() < 10) {
        error = "the Numbers scene has no count entries for cards 1 to 10";
        return false;
    }
    for (std::size_t n = 0; n < 10; ++n) {
        const json& e = entries[n];
        // A missing object or template yields an empty name, which CanPicture rejects below, so
        // the error names the card.
        std::string kind = e.value("prfbObject", json::object()).value("template", "");
        json t;
        // Follows one level of instancing only. An unreadable template is no error here: the name
        // itself is then tried as the kind.
        if (ReadJson(assets / "templates" / (kind + ".json"), t) && t.contains("instance"))
            kind = t["instance"].get<std::string>();
        // Checked here because DrawObjects silently returns on an unknown kind, which would leave
        // a card with a numeral but nothing to count.
        if (!CanPicture(kind)) {
            error = "card " + std::to_string(n + 1) + " counts \"" + kind +
                    "\", which the deck cannot draw";
            return false;
        }
        kinds.push_back(kind);
        std::vector<Rgb> cs;
        for (const auto& tex : e.value("objTextures", json::array())) {
            Rgb c{};
            if (!MeanColour(assets / tex.get<std::string>(), c)) {
                error = "cannot read the texture " + tex.get<std::string>();
                return false;
            }
            cs.push_back(c);
        }
        // Pushed even when empty, so colours[i] and kinds[i] describe the same card. Objects
        // beyond the end of the list are drawn in their kind's own colour.
        colours.push_back(cs);
    }
    return true;
}

// Needs ten entries in both vectors. Gives 21 cards: numbers 1 to 10 of each edition, then the
// puzzle.
std::vector<CardDesign> DeckCards(const std::vector<std::string>& kinds,
                                  const std::vector<std::vector<Rgb>>& colours) {
    std::vector<CardDesign> cards;
    for (int edition = 1; edition <= 2; ++edition)
        for (int n = 1; n <= 10; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "target%d_%02d", edition, n);
            const auto i = static_cast<std::size_t>(n - 1);
            // The seed fixes the card's texture: card 7 of edition 2 is target2_07 with seed 2007.
            // Changing the formula redraws every numbered card, so copies already printed would no
            // longer match.
            cards.push_back({name, n, edition, static_cast<std::uint32_t>(1000 * edition + n),
                             kinds[i], colours[i]});
        }
    // Number 0 sends DrawCard down its puzzle branch, so the empty kind is never looked up.
    cards.push_back({"puzzle", 0, 1, 4242, "", {}});
    return cards;
}

cv::Mat SurfaceToMat(cairo_surface_t* s) {
    cairo_surface_flush(s);
    // Only a view of the surface's own memory. The conversion below writes into a new matrix, so
    // the result stays valid after the surface is destroyed.
    cv::Mat argb(cairo_image_surface_get_height(s), cairo_image_surface_get_width(s), CV_8UC4,
                 cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
    cv::Mat bgr;
    cv::cvtColor(argb, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

void CutMarks(cairo_t* cr, double x, double y, double w, double h) {
    // Marks run from 1.5 to 5.5 mm outside the card, so they stay off its face and end short of a
    // neighbour 10 mm away.
    const double gap = 1.5 * kMm, len = 4 * kMm;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.4);
    const double xs[2] = {x, x + w}, ys[2] = {y, y + h};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // Signs pointing away from the card at this corner: left and up for index 0, right and
            // down for 1.
            const double sx = i == 0 ? -1 : 1, sy = j == 0 ? -1 : 1;
            cairo_move_to(cr, xs[i] + sx * gap, ys[j]);
            cairo_line_to(cr, xs[i] + sx * (gap + len), ys[j]);
            cairo_move_to(cr, xs[i], ys[j] + sy * gap);
            cairo_line_to(cr, xs[i], ys[j] + sy * (gap + len));
        }
    cairo_stroke(cr);
}

bool WritePdf(const std::string& path, const std::vector<CardDesign>& cards,
              cairo_font_face_t* face) {
    const double pageW = 210 * kMm, pageH = 297 * kMm;
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), pageW, pageH);
    // Fixed metadata keeps the file identical from build to build.
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, "Zivrel cards");
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "zivrel-deck");
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00");
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_MOD_DATE, "2026-01-01T00:00:00");
    cairo_t* cr = cairo_create(pdf);
    const int cols = 3, rows = 3;
    const double cw = kPrintWidthMm * kMm, ch = kPrintHeightMm * kMm, gutter = 10 * kMm;
    // Centres the columns: (210 - 3 * 60 - 2 * 10) / 2 leaves 5 mm at each side.
    const double x0 = (pageW - cols * cw - (cols - 1) * gutter) / 2;
    const double y0 = 22 * kMm;
    char caption[160];
    std::snprintf(caption, sizeof caption,
                  "Zivrel cards - card size %.0f mm x %.0f mm - print at 100%% (no scaling), "
                  "cut along the marks",
                  kPrintWidthMm, kPrintHeightMm);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // Position on a page of nine. Card index 13 gets slot 4, the middle of the second page.
        const int slot = static_cast<int>(i % (cols * rows));
        if (slot == 0) {
            if (i > 0) cairo_show_page(cr);
            cairo_set_font_face(cr, face);
            cairo_set_font_size(cr, 9);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, x0, 12 * kMm);
            cairo_show_text(cr, caption);
        }
        const double x = x0 + (slot % cols) * (cw + gutter);
        const double y = y0 + (slot / cols) * (ch + gutter);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, cw / kCardWidth, ch / kCardHeight);
        DrawCard(cr, cards[i], face);
        cairo_restore(cr);
        CutMarks(cr, x, y, cw, ch);
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the file, so the status is read only afterwards, to include
    // errors from that.
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string out, assets;
    int pngWidth = 480;
    bool writeDb = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--font" && i + 1 < argc)
            font = argv[++i];
        else if (a == "--png-width" && i + 1 < argc)
            pngWidth = std::atoi(argv[++i]);
        else if (a == "--no-db")
            writeDb = false;
        else if (a == "--assets" && i + 1 < argc)
            assets = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else
            out = a;
    }
    // atoi gives 0 for text that isn't a number, so a bad width also ends here. Exit code 2 means
    // wrong usage, 1 a failed run.
    if (out.empty() || assets.empty() || pngWidth < 60) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code ec;
    fs::create_directories(out, ec);

    FT_Library ft;
    FT_Face ftFace;
    // The face is opened only once the library has started, as || stops at the first nonzero error
    // code.
    if (FT_Init_FreeType(&ft) || FT_New_Face(ft, font.c_str(), 0, &ftFace)) {
        std::fprintf(stderr, "zivrel-deck: cannot load font %s\n", font.c_str());
        return 1;
    }
    // Index 0 means the font lacks the glyph. This only warns, and the run goes on.
    if (FT_Get_Char_Index(ftFace, 0x05D0) == 0)
        std::fprintf(stderr, "zivrel-deck: warning: %s has no Hebrew letters\n", font.c_str());
    // Cairo uses ftFace without taking ownership, so it has to stay open for as long as cards are
    // drawn.
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);

    std::vector<std::string> kinds;
    std::vector<std::vector<Rgb>> colours;
    std::string error;
    if (!CountedKinds(assets, kinds, colours, error)) {
        std::fprintf(stderr, "zivrel-deck: %s\n", error.c_str());
        return 1;
    }
    const auto cards = DeckCards(kinds, colours);
    zv::CardDatabase db;
    // Adding 0.5 rounds to the nearest pixel: width 480 gives 640, and 500 gives 667.
    const int pngHeight = static_cast<int>(pngWidth * kCardHeight / kCardWidth + 0.5);
    int failures = 0;
    for (auto& c : cards) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pngWidth, pngHeight);
        cairo_t* cr = cairo_create(s);
        // Separate scales let the card fill the rounded height exactly, at the cost of a tiny
        // stretch.
        cairo_scale(cr, pngWidth / kCardWidth, pngHeight / kCardHeight);
        DrawCard(cr, c, face);
        cairo_destroy(cr);
        const std::string path = (fs::path(out) / (c.name + ".png")).string();
        if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "zivrel-deck: cannot write %s\n", path.c_str());
            // Counted rather than fatal, so one run reports every card that failed and still tries
            // the rest.
            ++failures;
        }
        // The database learns the same pixels as the PNG, so --png-width affects it too. This must
        // come before the surface is destroyed.
        if (writeDb && !db.AddCard(c.name, SurfaceToMat(s))) ++failures;
        cairo_surface_destroy(s);
    }
    // Draws the cards again straight into the PDF rather than placing the PNGs, so print quality
    // doesn't depend on --png-width.
    if (!WritePdf((fs::path(out) / "deck.pdf").string(), cards, face)) {
        std::fputs("zivrel-deck: cannot write deck.pdf\n", stderr);
        ++failures;
    }
    if (writeDb && !db.Save((fs::path(out) / "deck.db").string())) {
        std::fputs("zivrel-deck: cannot write deck.db\n", stderr);
        ++failures;
    }
    cairo_font_face_destroy(face);
    FT_Done_Face(ftFace);
    FT_Done_FreeType(ft);
    std::printf("zivrel-deck: %zu cards into %s\n", cards.size(), out.c_str());
    return failures == 0 ? 0 : 1;
}

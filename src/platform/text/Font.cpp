/*
 * Finds, opens and measures font files through FreeType and renders single glyphs to 8-bit
 * coverage. Load builds an Impl that owns one FreeType library and one face, and LoadDefault calls
 * it for each candidate in the search folders until one opens. The face holds one current pixel
 * size and one glyph slot, so each sized query first goes through UseSize and copies its result
 * out before the next load overwrites the slot. Advances and kerning are cached per size, which is
 * why const methods still change state inside Impl.
 */
#include "platform/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace zv {

namespace {

// A function-local static is built on first use, so the override can be set or read during another
// file's static initialisation.
std::string& SearchOverride() {
    static std::string folder;
    return folder;
}

// Numbering starts at 1, so no loaded face has id 0 unless the counter wraps.
std::atomic<uint32_t> nextFontId{1};

// FreeType gives these values in 26.6 fixed point, 64 units to a pixel: 672 becomes 10.5.
constexpr float From26Dot6(long v) {
    return static_cast<float>(v) / 64.0f;
}

}  // namespace

struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string path;
    uint32_t id = 0;
    int currentSize = 0;
    // Key: pixel size << 32 | code point.
    std::unordered_map<uint64_t, float> advances;
    // Key: pixel size << 42 | left << 21 | right (code points fit in 21 bits).
    std::unordered_map<uint64_t, float> kerning;

    // The face goes first, because closing the library also destroys its faces. The null checks
    // matter when Load gives up halfway and drops a partly filled Impl.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // Returns false for sizes outside 1 to 65535 and when FreeType refuses. currentSize changes
    // only after success, so a refused size is not mistaken for the active one later.
    bool UseSize(int pixelSize) {
        if (pixelSize <= 0 || pixelSize > 0xFFFF) return false;
        if (pixelSize == currentSize) return true;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
        currentSize = pixelSize;
        return true;
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Font::~Font() = default;

std::unique_ptr<Font> Font::Load(const std::string& path, std::string* error) {
    // Fills *error if given, logs, and returns null; whatever impl already opened is released as
    // Load returns.
    auto fail = [&](const std::string& message) -> std::unique_ptr<Font> {
        if (error) *error = message;
        Log::Error("Font: " + message);
        return nullptr;
    };
    if (!Paths::FileExists(path)) return fail("font file not found: " + path);
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) return fail("FreeType failed to start");
    if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0 || !impl->face)
        return fail("not a readable font: " + path);
    // Bitmap-only faces come in fixed sizes, while the callers here may ask for any pixel size.
    if (!FT_IS_SCALABLE(impl->face)) return fail("font is not scalable: " + path);
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
    impl->path = path;
    // Taken after the last check, so a failed load uses up no id.
    impl->id = nextFontId.fetch_add(1);
    return std::unique_ptr<Font>(new Font(std::move(impl)));
}

std::vector<std::string> Font::SearchFolders() {
    std::vector<std::string> folders;
    // Empty entries are skipped, since joining one with "/" and a file name would search the file
    // system root.
    if (!SearchOverride().empty()) folders.push_back(SearchOverride());
    if (const char* env = std::getenv("ZIVREL_FONT_DIR"); env && *env) folders.push_back(env);
    for (const auto& root : Paths::AssetRoots()) folders.push_back(root + "/fonts");
    folders.push_back("/usr/share/fonts/truetype/dejavu");
    folders.push_back("/usr/share/fonts/dejavu");
    folders.push_back("/usr/local/share/fonts");
    return folders;
}

void Font::SetSearchOverride(const std::string& folder) {
    SearchOverride() = folder;
}

std::optional<std::string> Font::FindFontFile(const std::string& fileName) {
    for (const auto& folder : SearchFolders()) {
        std::string candidate = folder + "/" + fileName;
        if (Paths::FileExists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::unique_ptr<Font> Font::LoadDefault(FontStyle style, std::string* error) {
    const std::string fileName =
        style == FontStyle::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    // A damaged copy early in the search (say in the app's own fonts/) must not hide a good
    // one further on: each candidate is tried in turn.
    std::string damaged;
    for (const auto& folder : SearchFolders()) {
        const std::string candidate = folder + "/" + fileName;
        if (!Paths::FileExists(candidate)) continue;
        std::string why;
        // Load has already logged the reason for each failure; it is also kept in why for the
        // combined message below.
        if (auto font = Load(candidate, &why)) return font;
        damaged += (damaged.empty() ? "" : "; ") + why;
    }
    std::string folders;
    for (const auto& f : SearchFolders()) folders += (folders.empty() ? "" : ", ") + f;
    std::string message = fileName + " not found in: " + folders +
                          " (install fonts-dejavu-core or set ZIVREL_FONT_DIR)";
    // Files that exist but do not load matter more than missing ones, so their reasons replace the
    // list of folders.
    if (!damaged.empty()) message = "no usable " + fileName + ": " + damaged;
    if (error) *error = message;
    Log::Error("Font: " + message);
    return nullptr;
}

const std::string& Font::Path() const {
    return impl_->path;
}

std::string Font::FamilyName() const {
    return impl_->face->family_name ? impl_->face->family_name : "";
}

uint32_t Font::Id() const {
    return impl_->id;
}

uint32_t Font::GlyphIndex(char32_t cp) const {
    return FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(cp));
}

bool Font::HasGlyph(char32_t cp) const {
    return GlyphIndex(cp) != 0;
}

bool Font::HasKerning() const {
    return FT_HAS_KERNING(impl_->face);
}

FontLineMetrics Font::LineMetrics(int pixelSize) const {
    FontLineMetrics m;
    // An unusable size gives all-zero metrics.
    if (!impl_->UseSize(pixelSize)) return m;
    const FT_Size_Metrics& sm = impl_->face->size->metrics;
    m.ascender = From26Dot6(sm.ascender);
    m.descender = From26Dot6(sm.descender);
    m.lineHeight = From26Dot6(sm.height);
    // Some faces give no line height. The descender is negative, so subtracting adds it: 12 - (-3)
    // = 15.
    if (m.lineHeight <= 0) m.lineHeight = m.ascender - m.descender;
    return m;
}

float Font::Advance(char32_t cp, int pixelSize) const {
    // Size 16 and 'A' (0x41) give 0x0000001000000041, so the same letter at another size has its
    // own entry.
    const uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | static_cast<uint32_t>(cp);
    if (auto it = impl_->advances.find(key); it != impl_->advances.end()) return it->second;
    float advance = 0;
    if (impl_->UseSize(pixelSize) &&
        FT_Load_Glyph(impl_->face, GlyphIndex(cp), FT_LOAD_DEFAULT) == 0)
        advance = From26Dot6(impl_->face->glyph->advance.x);
    // A failed load is cached as 0 too, so it is not tried again for each use of the character.
    impl_->advances.emplace(key, advance);
    return advance;
}

float Font::Kerning(char32_t left, char32_t right, int pixelSize) const {
    if (!HasKerning()) return 0;
    // The three fields take 22 + 21 + 21 = 64 bits. Left and right have separate places, so "AV"
    // and "VA" are cached apart.
    const uint64_t key = (static_cast<uint64_t>(pixelSize & 0x3FFFFF) << 42) |
                         (static_cast<uint64_t>(left & 0x1FFFFF) << 21) |
                         static_cast<uint64_t>(right & 0x1FFFFF);
    if (auto it = impl_->kerning.find(key); it != impl_->kerning.end()) return it->second;
    float value = 0;
    // Stays zero unless FreeType fills it; a pair without an adjustment is cached as 0 like any
    // other.
    FT_Vector delta{};
    if (impl_->UseSize(pixelSize) &&
        FT_Get_Kerning(impl_->face, GlyphIndex(left), GlyphIndex(right), FT_KERNING_DEFAULT,
                       &delta) == 0)
        value = From26Dot6(delta.x);
    impl_->kerning.emplace(key, value);
    return value;
}

bool Font::RenderGlyph(char32_t cp, int pixelSize, GlyphBitmap& out) const {
    // Cleared first, so nothing from a reused bitmap survives.
    out = GlyphBitmap{};
    out.glyphIndex = GlyphIndex(cp);
    if (!impl_->UseSize(pixelSize)) return false;
    if (FT_Load_Glyph(impl_->face, out.glyphIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = impl_->face->glyph;
    const FT_Bitmap& bmp = slot->bitmap;
    out.advance = From26Dot6(slot->advance.x);
    out.bearingX = slot->bitmap_left;
    out.bearingY = slot->bitmap_top;
    out.width = static_cast<int>(bmp.width);
    out.height = static_cast<int>(bmp.rows);
    // The copy below assumes one byte per pixel. A glyph with no pixels, such as a space, passes
    // and keeps its advance.
    if (bmp.pixel_mode != FT_PIXEL_MODE_GRAY && out.width > 0 && out.height > 0) return false;
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int row = 0; row < out.height; ++row) {
        // pitch is the distance in bytes between rows and may exceed the width, so rows are copied
        // singly and packed tightly.
        const unsigned char* src = bmp.buffer + static_cast<std::ptrdiff_t>(row) * bmp.pitch;
        std::copy(src, src + out.width,
                  out.pixels.begin() + static_cast<std::ptrdiff_t>(row) * out.width);
    }
    return true;
}

}  // namespace zv

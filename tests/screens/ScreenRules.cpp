#include "ScreenRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/base/Screen.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/render_scene/DisplaySystem.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/LineBreaker.h"
#include "platform/ui/ArabicText.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiSystem.h"

namespace screens {

namespace {

using zv::Rect2;

constexpr float kTolerance = 1.0f;      // pixels: rounding in layout
constexpr float kCaptionMargin = 6.0f;  // canvas units between a caption and its control's edge

std::string Px(glm::vec2 v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.0fx%.0f", v.x, v.y);
    return b;
}

std::string Where(const Rect2& r) {
    char b[96];
    std::snprintf(b, sizeof b, "(%.0f,%.0f)-(%.0f,%.0f)", r.min.x, r.min.y, r.max.x, r.max.y);
    return b;
}

bool Inside(const Rect2& inner, const Rect2& outer) {
    return inner.min.x >= outer.min.x - kTolerance && inner.min.y >= outer.min.y - kTolerance &&
           inner.max.x <= outer.max.x + kTolerance && inner.max.y <= outer.max.y + kTolerance;
}

float OverlapArea(const Rect2& a, const Rect2& b) {
    const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
    const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
    return w > 0 && h > 0 ? w * h : 0.0f;
}

float CanvasScale(const zv::Node& node) {
    for (const zv::Node* n = &node; n; n = n->Parent())
        if (auto* c = n->GetComponent<zv::Canvas>()) return c->ScaleFactor();
    return 1.0f;
}

float Alpha(const zv::Node& node) {
    const auto* r = node.GetComponent<zv::UiRect>();
    return r ? r->EffectiveAlpha() : 1.0f;
}

bool IsRtlLetter(char32_t c) {
    return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) ||
           (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

bool HasRtl(const std::string& s) {
    for (char32_t c : zv::DecodeUtf8(s))
        if (IsRtlLetter(c)) return true;
    return false;
}

struct RunCheck {
    std::string aboveItsPlace;  // a word found only on a line above the one before it
    std::string split;          // a word found on no line whole: cut across two
};

// The words of a right-to-left text as its lines show them: each run of right-to-left letters
// of the logical text (the shaper's), shaped alone, must lie whole on the same line as the run
// before it or on a line below.
RunCheck CheckRuns(const zv::Text& t) {
    RunCheck out;
    const auto* shaper = t.GetNode()->GetComponent<zv::ArabicText>();
    if (!shaper || !shaper->Enabled() || t.LineCount() < 2) return out;
    const std::u32string shown = zv::DecodeUtf8(t.GetText());
    std::vector<std::u32string> lines;
    for (const zv::TextLine& l : t.LaidOutLines())
        lines.push_back(shown.substr(std::min<std::size_t>(l.begin, shown.size()),
                                     l.end > l.begin ? l.end - l.begin : 0));
    zv::ShapeOptions o;
    o.keepDiacritics = shaper->keepDiacritics;
    o.easternDigits = shaper->easternDigits;
    std::size_t line = 0;
    std::u32string run;
    const std::u32string logical = zv::DecodeUtf8(shaper->GetText()) + U' ';
    for (char32_t c : logical) {
        if (IsRtlLetter(c)) {
            run += c;
            continue;
        }
        if (run.empty()) continue;
        const std::u32string shaped = zv::DecodeUtf8(zv::ShapeArabic(zv::EncodeUtf8(run), o));
        auto on = [&](std::size_t k) { return lines[k].find(shaped) != std::u32string::npos; };
        std::size_t at = line;
        while (at < lines.size() && !on(at)) ++at;
        if (at < lines.size()) {
            line = at;
        } else {
            bool above = false;
            for (std::size_t k = 0; k < line; ++k) above = above || on(k);
            std::string& slot = above ? out.aboveItsPlace : out.split;
            if (slot.empty()) slot = zv::EncodeUtf8(run);
        }
        run.clear();
    }
    return out;
}

// A word of a left-to-right text cut across two lines (the layout breaks inside a word only
// when the word alone is too wide for the box): the first such line break, or "".
std::string SplitWord(const zv::Text& t) {
    const std::u32string shown = zv::DecodeUtf8(t.GetText());
    const auto& lines = t.LaidOutLines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::size_t end = lines[i].end;
        if (end > 0 && end < shown.size() && lines[i + 1].begin == end &&
            !zv::IsBreakSpace(shown[end]) && shown[end] != U'\n' &&
            !zv::IsBreakSpace(shown[end - 1]))
            return zv::EncodeUtf8(shown.substr(lines[i].begin, end - lines[i].begin)) + "|" +
                   zv::EncodeUtf8(shown.substr(end, lines[i + 1].end - end));
    }
    return "";
}

bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n'; });
}

bool LeftAligned(zv::TextAlignment a) {
    return a == zv::TextAlignment::UpperLeft || a == zv::TextAlignment::MiddleLeft ||
           a == zv::TextAlignment::LowerLeft;
}

double Luminance(const unsigned char c[3]) {
    double l[3];
    for (int i = 0; i < 3; ++i) {
        const double v = c[i] / 255.0;
        l[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

bool IsControl(const zv::Node& n) {
    return n.GetComponent<zv::Button>() || n.GetComponent<zv::Slider>() ||
           n.GetComponent<zv::Dropdown>();
}

const zv::Node* ControlOf(const zv::Node& node) {
    for (const zv::Node* n = &node; n; n = n->Parent())
        if (IsControl(*n)) return n;
    return nullptr;
}

// A control a finger can press: active, enabled, interactable, visible, and the topmost
// control at some point of its rectangle.
struct Control {
    zv::Node* node;
    Rect2 rect;
    float scale;
};

bool Interactable(zv::Node& n) {
    if (auto* b = n.GetComponent<zv::Button>()) return b->IsActiveAndEnabled() && b->interactable;
    if (auto* s = n.GetComponent<zv::Slider>()) return s->IsActiveAndEnabled() && s->interactable;
    if (auto* d = n.GetComponent<zv::Dropdown>()) return d->IsActiveAndEnabled() && d->interactable;
    return false;
}

bool Reachable(zv::UiSystem& ui, zv::Node& node, const Rect2& r) {
    constexpr int kSteps = 9;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            const glm::vec2 p(r.min.x + (r.max.x - r.min.x) * (i + 0.5f) / kSteps,
                              r.min.y + (r.max.y - r.min.y) * (j + 0.5f) / kSteps);
            if (ui.ControlAt(p) == &node) return true;
        }
    return false;
}

// The control that lies over all of an unreachable control, with no panel between: a control
// it hides. An open list is a passing overlay, like a panel.
zv::Node* CoveredByControl(zv::UiSystem& ui, zv::Node& node, const Rect2& r) {
    constexpr int kSteps = 9;
    zv::Node* top = nullptr;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            const glm::vec2 p(r.min.x + (r.max.x - r.min.x) * (i + 0.5f) / kSteps,
                              r.min.y + (r.max.y - r.min.y) * (j + 0.5f) / kSteps);
            zv::Node* at = ui.ControlAt(p);
            if (!at || !IsControl(*at) || !Interactable(*at)) return nullptr;
            if (ui.OpenDropdown() && at == ui.OpenDropdown()->GetNode()) return nullptr;
            top = at;
        }
    // A dialog over a screen (a panel that takes the touches) covers the controls beneath it
    // whatever its own buttons lie over: those are simply not on this screen.
    for (zv::Node* a = top ? top->Parent() : nullptr; a; a = a->Parent()) {
        const auto* img = a->GetComponent<zv::Image>();
        const auto ar = img && img->raycastTarget ? ui.ScreenRectOf(a) : std::nullopt;
        if (ar && ar->min.x <= r.min.x && ar->min.y <= r.min.y && ar->max.x >= r.max.x &&
            ar->max.y >= r.max.y && !node.IsDescendantOf(a))
            return nullptr;
    }
    return top;
}

bool IsControlNode(const std::vector<Control>& controls, const zv::Node* n) {
    return std::any_of(controls.begin(), controls.end(),
                       [n](const Control& c) { return c.node == n; });
}

// The controls a finger can press, and those it cannot because another control lies over all
// of them (`hidden`, with the control on top). One under a panel is simply not on this screen.
std::vector<Control> Controls(zv::Engine& engine, zv::UiSystem& ui,
                              std::vector<std::pair<Control, zv::Node*>>& hidden) {
    std::vector<zv::Node*> nodes;
    for (auto* b : engine.FindComponents<zv::Button>()) nodes.push_back(&b->node());
    for (auto* s : engine.FindComponents<zv::Slider>()) nodes.push_back(&s->node());
    for (auto* d : engine.FindComponents<zv::Dropdown>()) nodes.push_back(&d->node());
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::vector<Control> out;
    for (zv::Node* n : nodes) {
        if (!n->ActiveInHierarchy() || !Interactable(*n) || Alpha(*n) < 0.05f) continue;
        auto r = ui.ScreenRectOf(n);
        if (!r || r->Size().x <= 0 || r->Size().y <= 0) continue;
        if (!Reachable(ui, *n, *r)) {
            if (zv::Node* top = CoveredByControl(ui, *n, *r)) hidden.push_back({{n, *r, 1}, top});
            continue;
        }
        out.push_back({n, *r, CanvasScale(*n)});
    }
    return out;
}

// The pixels of a text's glyphs that are really inked, with their colour.
struct Ink {
    int x, y;  // screen pixels, origin bottom-left
    glm::vec4 color;
};

bool Contains(const zv::UiDrawQuad& q, glm::vec2 c) {
    if (c.x < q.rect.min.x || c.x > q.rect.max.x || c.y < q.rect.min.y || c.y > q.rect.max.y)
        return false;
    return !q.clipped || (c.x >= q.clip.min.x && c.x <= q.clip.max.x && c.y >= q.clip.min.y &&
                          c.y <= q.clip.max.y);
}

// What a finger sees of a text: its inked pixels that nothing drawn later (a panel, a dialog,
// an open list) covers.
std::vector<Ink> InkOf(zv::UiSystem& ui, const std::vector<std::size_t>& quads) {
    std::vector<Ink> out;
    const auto& list = ui.DrawList();
    const int sw = zv::Screen::Width(), sh = zv::Screen::Height();
    for (std::size_t qi : quads) {
        const zv::UiDrawQuad* q = &list[qi];
        if (q->glyphPage < 0 || q->glyphPage >= ui.Atlas().PageCount()) continue;
        const zv::AtlasPage& page = ui.Atlas().Page(q->glyphPage);
        const float w = q->rect.Size().x, h = q->rect.Size().y;
        if (w <= 0 || h <= 0 || page.width <= 0) continue;
        std::vector<const zv::UiDrawQuad*> covers;
        for (std::size_t j = qi + 1; j < list.size(); ++j) {
            const zv::UiDrawQuad& c = list[j];
            if (c.kind != zv::UiTextureKind::GlyphPage && c.color.a >= 0.9f &&
                c.rect.min.x < q->rect.max.x && c.rect.max.x > q->rect.min.x &&
                c.rect.min.y < q->rect.max.y && c.rect.max.y > q->rect.min.y)
                covers.push_back(&c);
        }
        for (int y = static_cast<int>(std::floor(q->rect.min.y));
             y < static_cast<int>(std::ceil(q->rect.max.y)); ++y)
            for (int x = static_cast<int>(std::floor(q->rect.min.x));
                 x < static_cast<int>(std::ceil(q->rect.max.x)); ++x) {
                if (x < 0 || y < 0 || x >= sw || y >= sh) continue;
                const glm::vec2 c(x + 0.5f, y + 0.5f);
                if (!Contains(*q, c)) continue;
                const float u = q->uv.x + (c.x - q->rect.min.x) / w * (q->uv.z - q->uv.x);
                const float v = q->uv.y + (q->rect.max.y - c.y) / h * (q->uv.w - q->uv.y);
                const int px = std::clamp(static_cast<int>(u * page.width), 0, page.width - 1);
                const int py = std::clamp(static_cast<int>(v * page.height), 0, page.height - 1);
                if (page.pixels[static_cast<std::size_t>(py * page.width + px)] < 160) continue;
                if (std::any_of(covers.begin(), covers.end(),
                                [&](const zv::UiDrawQuad* k) { return Contains(*k, c); }))
                    continue;
                out.push_back({x, y, q->color});
            }
    }
    return out;
}

// The contrast most of a text's ink reaches (its 10th percentile, so a few pixels over a
// busy background do not decide), against the frame drawn without any text.
double TextContrast(const std::vector<Ink>& ink, const zv::Bitmap& background) {
    std::vector<double> ratios;
    ratios.reserve(ink.size());
    for (const Ink& i : ink) {
        const glm::u8vec4 bg = background.At(i.x, background.height - 1 - i.y);
        const unsigned char b[3] = {bg.r, bg.g, bg.b};
        unsigned char f[3];
        for (int k = 0; k < 3; ++k)
            f[k] = static_cast<unsigned char>(std::lround(
                255.0 * std::clamp(i.color[k] * i.color.a, 0.0f, 1.0f) + b[k] * (1.0 - i.color.a)));
        ratios.push_back(ContrastRatio(f, b));
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 10];
}

zv::Bitmap RenderNow(zv::UiSystem& ui, zv::DisplaySystem& display) {
    ui.Layout();
    return display.RenderNow();
}

// The frame as it would be drawn with every text transparent.
zv::Bitmap RenderWithoutText(zv::Engine& engine, zv::UiSystem& ui, zv::DisplaySystem& display) {
    std::vector<std::pair<zv::Text*, float>> texts;
    for (auto* t : engine.FindComponents<zv::Text>()) {
        texts.emplace_back(t, t->color.a);
        t->color.a = 0;
    }
    std::vector<std::pair<zv::Dropdown*, float>> lists;
    for (auto* d : engine.FindComponents<zv::Dropdown>()) {
        lists.emplace_back(d, d->itemTextColor.a);
        d->itemTextColor.a = 0;
    }
    zv::Bitmap out = RenderNow(ui, display);
    for (auto& [t, a] : texts) t->color.a = a;
    for (auto& [d, a] : lists) d->itemTextColor.a = a;
    return out;
}

}  // namespace

double ContrastRatio(const unsigned char a[3], const unsigned char b[3]) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<Finding> CheckScreen(zv::Engine& engine, zv::UiSystem& ui, zv::DisplaySystem& display,
                                 const CheckOptions& options, zv::Bitmap& shot) {
    std::vector<Finding> out;
    auto add = [&](const std::string& rule, const std::string& detail) {
        out.push_back({rule, detail});
    };
    const zv::Bitmap background = RenderWithoutText(engine, ui, display);
    shot = RenderNow(ui, display);
    const Rect2 screen{
        {0, 0},
        {static_cast<float>(zv::Screen::Width()), static_cast<float>(zv::Screen::Height())}};

    // Controls.
    std::vector<std::pair<Control, zv::Node*>> hidden;
    const std::vector<Control> controls = Controls(engine, ui, hidden);
    for (const auto& [c, top] : hidden)
        add("overlap", c.node->Path() + " " + Where(c.rect) + " lies under " + top->Path());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        const std::string name = c.node->Path();
        if (!Inside(c.rect, screen)) add("on-screen", name + " at " + Where(c.rect));
        const float need = options.minTargetPx720 * c.scale;
        if (std::min(c.rect.Size().x, c.rect.Size().y) + kTolerance < need)
            add("target-size",
                name + " is " + Px(c.rect.Size()) + " px, needs " + Px({need, need}));
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (OverlapArea(c.rect, controls[j].rect) > 4.0f)
                add("overlap", name + " " + Where(c.rect) + " and " + controls[j].node->Path() +
                                   " " + Where(controls[j].rect));
    }

    // The open dropdown list: on screen, and every item a finger can reach there is big
    // enough. An item cut by the list's edge is one the list scrolls to, not a small target.
    if (zv::Dropdown* d = ui.OpenDropdown()) {
        const float need = options.minTargetPx720 * CanvasScale(d->node());
        if (auto list = ui.DropdownListRect(); list && !Inside(*list, screen))
            add("on-screen", d->node().Path() + " list at " + Where(*list));
        for (int i = 0; i < static_cast<int>(d->options.size()); ++i) {
            auto r = ui.DropdownVisibleItemRect(i);
            if (!r || ui.ControlAt(r->Center()) != d->GetNode()) continue;
            const std::string name = d->node().Path() + " item " + std::to_string(i) + " \"" +
                                     d->options[static_cast<std::size_t>(i)] + "\"";
            if (!Inside(*r, screen)) add("on-screen", name + " at " + Where(*r));
            if (r->Size().y + kTolerance < ui.DropdownItemRect(i)->Size().y) continue;
            if (r->Size().y + kTolerance < need)
                add("target-size",
                    name + " is " + Px(r->Size()) + " px high, needs " + Px({need, need}));
        }
    }

    // Texts, through the glyphs the UI really drew.
    std::map<const zv::Node*, std::vector<std::size_t>> glyphs;
    std::vector<std::size_t> listGlyphs;
    const auto& drawList = ui.DrawList();
    for (std::size_t i = 0; i < drawList.size(); ++i) {
        const zv::UiDrawQuad& q = drawList[i];
        if (q.kind != zv::UiTextureKind::GlyphPage) continue;
        (q.source ? glyphs[q.source] : listGlyphs).push_back(i);
    }
    for (zv::Text* t : engine.FindComponents<zv::Text>()) {
        zv::Node& n = t->node();
        if (!t->IsActiveAndEnabled() || Blank(t->GetText())) continue;
        if (t->color.a * Alpha(n) < 0.05f) continue;
        std::u32string cps = zv::DecodeUtf8(t->GetText()).substr(0, 40);
        std::replace(cps.begin(), cps.end(), U'\n', U' ');
        const std::string shown = zv::EncodeUtf8(cps);
        const std::string name = n.Path() + " \"" + shown + "\"";
        auto it = glyphs.find(&n);
        if (it == glyphs.end()) {
            if (ui.ScreenRectOf(&n)) add("clipped", name + " is laid out but drawn nowhere");
            continue;
        }
        // Hidden behind something drawn later: not part of this screen.
        const std::vector<Ink> ink = InkOf(ui, it->second);
        if (ink.size() < 8) continue;
        bool offScreen = false, clipped = false;
        for (std::size_t qi : it->second) {
            const zv::UiDrawQuad& q = drawList[qi];
            offScreen = offScreen || !Inside(q.rect, screen);
            clipped = clipped || (q.clipped && !Inside(q.rect, q.clip));
        }
        if (offScreen) add("on-screen", name + " runs off the screen");
        if (clipped) add("clipped", name + " is cut by a clipping parent");
        if (const std::string cut = SplitWord(*t); !cut.empty())
            add("split-word", name + " cuts a word across two lines: \"" + cut + "\"");
        if (t->Overflows())
            add("clipped", name + " does not fit its box (" + Px(t->LaidOutSize()) + " px)");
        Rect2 inkBox{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (const Ink& i : ink) {
            inkBox.min = glm::min(inkBox.min, glm::vec2(i.x, i.y));
            inkBox.max = glm::max(inkBox.max, glm::vec2(i.x + 1, i.y + 1));
        }
        // A control's caption keeps clear of the control's edges.
        if (const zv::Node* owner = ControlOf(n)) {
            auto r = ui.ScreenRectOf(owner);
            const float margin = kCaptionMargin * CanvasScale(*owner);
            if (r && !Inside(inkBox, {r->min + margin, r->max - margin}))
                add("caption-margin", name + " comes within " + std::to_string(int(margin)) +
                                          " px of the edge of " + owner->Path());
        } else {
            // A text of its own (a subtitle, a title) must not run over a control: none of its
            // ink lies where a finger would press one. A control under the panel the text is
            // on is not under the text.
            std::map<const zv::Node*, int> over;
            const std::size_t step = std::max<std::size_t>(1, ink.size() / 4000);
            for (std::size_t k = 0; k < ink.size(); k += step)
                if (zv::Node* c = ui.ControlAt({ink[k].x + 0.5f, ink[k].y + 0.5f});
                    c && IsControlNode(controls, c))
                    ++over[c];
            for (const auto& [c, count] : over)
                if (count >= 2) add("overlap", name + " runs over " + c->Path());
        }
        {
            const double ratio = TextContrast(ink, background);
            if (ratio < options.minContrast) {
                char b[32];
                std::snprintf(b, sizeof b, "%.2f:1", ratio);
                add("contrast", name + " is " + b);
            }
        }
        if (options.rightToLeft && HasRtl(t->GetText())) {
            auto box = ui.ScreenRectOf(&n);
            if (LeftAligned(t->GetAlignment()) && box && t->LaidOutSize().x < 0.9f * box->Size().x)
                add("rtl-align", name + " is left-aligned");
            // A label beside a control is on the control's right: the row reads from the right.
            auto sameGroup = [&](const zv::Node* c) {
                for (const zv::Node* p = c; p; p = p->Parent())
                    if (p == n.Parent()) return true;
                return false;
            };
            if (!ControlOf(n))
                for (const Control& c : controls) {
                    if (!sameGroup(c.node)) continue;
                    const float shared =
                        std::min(inkBox.max.y, c.rect.max.y) - std::max(inkBox.min.y, c.rect.min.y);
                    const float lower = std::min(inkBox.Size().y, c.rect.Size().y);
                    if (shared > 0.5f * lower && inkBox.max.x <= c.rect.min.x + kTolerance)
                        add("rtl-labels", name + " is left of " + c.node->Path());
                }
            const RunCheck runs = CheckRuns(*t);
            if (!runs.aboveItsPlace.empty())
                add("rtl-lines",
                    name + " reads bottom up: \"" + runs.aboveItsPlace + "\" is on a line above");
            if (!runs.split.empty())
                add("split-word", name + " cuts \"" + runs.split + "\" across two lines");
        }
    }
    if (zv::Dropdown* d = ui.OpenDropdown(); d && !listGlyphs.empty()) {
        const std::vector<Ink> ink = InkOf(ui, listGlyphs);
        if (ink.size() >= 8 && TextContrast(ink, background) < options.minContrast)
            add("contrast", d->node().Path() + " list items");
    }

    // Icon pairs: in a right-to-left language the picture goes to the right of the word.
    if (options.rightToLeft)
        for (const Control& c : controls) {
            const zv::Image* icon = nullptr;
            const zv::Text* word = nullptr;
            c.node->Walk([&](zv::Node& n) {
                if (&n == c.node || !n.ActiveInHierarchy()) return;
                if (auto* im = n.GetComponent<zv::Image>(); im && !im->sprite.empty() && !icon)
                    icon = im;
                if (auto* t = n.GetComponent<zv::Text>(); t && HasRtl(t->GetText()) && !word)
                    word = t;
            });
            if (!icon || !word) continue;
            auto ir = ui.ScreenRectOf(icon->GetNode()), wr = ui.ScreenRectOf(word->GetNode());
            if (!ir || !wr) continue;
            const bool sideBySide = ir->min.y < wr->max.y && wr->min.y < ir->max.y;
            if (sideBySide && ir->Center().x < wr->Center().x)
                add("rtl-icons", c.node->Path() + ": the icon is left of the word");
        }
    return out;
}

}  // namespace screens

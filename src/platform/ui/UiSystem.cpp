/*
 * Lays out the UI trees, builds the list of quads to draw and turns pointer and key input into
 * actions on controls. Layout sorts the root canvases and walks each tree from parent to child,
 * handing down a State that maps canvas units to pixels. On the way it fills drawList_ and hits_
 * in the same order, so later entries lie on top, and HandlePointer searches hits_ from the back.
 * One dropdown at most is open; its list is kept in screen pixels, drawn after all canvases and
 * served before other controls.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>

#include "platform/base/Log.h"
#include "platform/base/Screen.h"
#include "platform/ui/ArabicText.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace zv {

void LinkUiArabicText();
void LinkUiButton();
void LinkUiCanvas();
void LinkUiDropdown();
void LinkUiImage();
void LinkUiPanelAnimator();
void LinkUiRect();
void LinkUiSlider();
void LinkUiText();

// Calling a function in each component's source file makes the linker keep that file when the code
// sits in a static library; otherwise its registration could be dropped.
void LinkUi() {
    LinkUiArabicText();
    LinkUiButton();
    LinkUiCanvas();
    LinkUiDropdown();
    LinkUiImage();
    LinkUiPanelAnimator();
    LinkUiRect();
    LinkUiSlider();
    LinkUiText();
}

namespace {

UiSystem* gCurrent = nullptr;

// The lower edges count as inside and the upper ones do not, so a point on the border of two
// adjoining rectangles belongs to one of them only.
bool Inside(const Rect2& r, glm::vec2 p) {
    return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

Rect2 Intersect(const Rect2& a, const Rect2& b) {
    Rect2 r{glm::max(a.min, b.min), glm::min(a.max, b.max)};
    // Rectangles that do not meet give an empty one, not an inverted one: x ranges 0..10 and
    // 20..30 give min 20 and max 10, which is raised to 20.
    r.max = glm::max(r.max, r.min);
    return r;
}

Rect2 Normalised(glm::vec2 a, glm::vec2 b) {
    return {glm::min(a, b), glm::max(a, b)};
}

// Rounds to whole pixels, never below 1: size 24 at scale 1.5 gives 36.
int PixelSize(int fontSize, float scale) {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize) * scale)));
}

}  // namespace

// One pass over a node's components instead of a cast per type: layout visits every UI node
// each frame. Types match by name, so classes derived from these are not seen.
struct UiSystem::Parts {
    Canvas* canvas = nullptr;
    UiRect* rect = nullptr;
    Text* text = nullptr;
    ArabicText* shaper = nullptr;
    Image* image = nullptr;
    RawImage* rawImage = nullptr;
    Button* button = nullptr;
    Slider* slider = nullptr;
    Dropdown* dropdown = nullptr;

    // Disabled controls count too; Interactable decides later whether they react.
    bool IsControl() const { return button || slider || dropdown; }

    explicit Parts(const Node& node) {
        for (const auto& c : node.Components()) {
            if (!c->IsAlive()) continue;
            Component* p = c.get();
            const std::string_view n = p->TypeName();
            auto take = [&](auto*& slot) {
                using T = std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>;
                // The first live component of a type wins. The matching name is what makes the
                // static_cast valid.
                if (!slot && n == T::kTypeName) slot = static_cast<T*>(p);
            };
            take(rect);
            take(text);
            take(image);
            take(button);
            take(shaper);
            take(rawImage);
            take(slider);
            take(dropdown);
            take(canvas);
        }
    }
};

// Where layout stands at one node: its rectangle in canvas units and the map from canvas
// units to screen pixels (node scales included).
struct UiSystem::State {
    Rect2 rect;
    glm::vec2 k{1.0f};
    glm::vec2 off{0.0f};
    glm::vec2 pivotPoint{0.0f};  // canvas units; children's local positions start here
    float alpha = 1.0f;
    float canvasScale = 1.0f;
    bool clipped = false;
    Rect2 clip;
    // The nearest control at or above this node, so a press on a label inside a button reaches the
    // button.
    Node* control = nullptr;

    // A negative node scale swaps the corners, so they are put in order again.
    Rect2 ToScreen(const Rect2& r) const { return Normalised(off + k * r.min, off + k * r.max); }
};

UiSystem::UiSystem(Engine& engine, UiSystemOptions options) : engine_(engine), cache_(atlas_) {
    LinkUi();
    if (options.loadDefaultFonts) {
        std::string error;
        std::shared_ptr<const Font> regular = Font::LoadDefault(FontStyle::Regular, &error);
        if (!regular) Log::Warning("UI: no default font, texts are not drawn: " + error);
        std::shared_ptr<const Font> bold = Font::LoadDefault(FontStyle::Bold, &error);
        // With no bold font, bold text is drawn in the regular one.
        SetFonts(regular, bold ? bold : regular);
    }
    engine_.AddSystem(this);
    gCurrent = this;
}

UiSystem::~UiSystem() {
    // The engine may be gone already (torn down first, so components could still call in).
    if (Engine::Exists() && &Engine::Get() == &engine_) engine_.RemoveSystem(this);
    // A system made later may have taken over as the current one, and must stay so.
    if (gCurrent == this) gCurrent = nullptr;
}

UiSystem* UiSystem::Current() {
    return gCurrent;
}

void UiSystem::SetFonts(std::shared_ptr<const Font> regular, std::shared_ptr<const Font> bold) {
    regular_ = std::move(regular);
    bold_ = bold ? std::move(bold) : regular_;
    // Cached layouts were made with the fonts just replaced.
    cache_.Clear();
}

const Font* UiSystem::FontFor(bool bold) const {
    return bold ? bold_.get() : regular_.get();
}

void UiSystem::SceneUnloading(Scene& scene) {
    // Only a dropdown of the unloading scene is closed, but a press under way is dropped whichever
    // scene it began in.
    if (Dropdown* d = OpenDropdown())
        if (d->node().OwnerScene() == &scene) SetOpenDropdown(nullptr);
    pressed_.Reset();
    dragging_ = false;
}

// --- layout

namespace {

struct RootInfo {
    Canvas* canvas;
    std::size_t order;
};

void CollectCanvases(Node& node, std::vector<RootInfo>& out) {
    if (!node.ActiveSelf()) return;
    if (Canvas* c = UiSystem::Parts(node).canvas; c && c->Enabled()) {
        out.push_back({c, out.size()});
        return;  // canvases inside canvases lay out as part of their root
    }
    for (std::size_t i = 0; i < node.ChildCount(); ++i) CollectCanvases(*node.Child(i), out);
}

}  // namespace

void UiSystem::Layout() {
    stale_ = false;
    drawList_.clear();
    hits_.clear();
    std::vector<RootInfo> roots;
    for (Scene* scene : engine_.LiveScenes())
        for (auto& root : scene->Roots()) CollectCanvases(*root, roots);
    // Canvases with equal sortingOrder keep the order in which they were collected. Those with a
    // higher one come later, so they draw on top and are hit first.
    std::stable_sort(roots.begin(), roots.end(), [](const RootInfo& a, const RootInfo& b) {
        return a.canvas->sortingOrder < b.canvas->sortingOrder;
    });
    for (auto& r : roots) LayoutCanvas(*r.canvas);
    // Emitted last so that the open list covers all canvases.
    EmitDropdownList();
}

namespace {

// The root takes the whole canvas rectangle: the layout fields of a UiRect on the same node are
// not read, only its alpha and clipping.
UiSystem::State CanvasState(Canvas& canvas, const UiSystem::Parts& parts) {
    UiSystem::State s;
    s.rect = canvas.CanvasRect();
    s.canvasScale = canvas.ScaleFactor();
    s.k = glm::vec2(s.canvasScale);
    s.pivotPoint = s.rect.Center();
    Node& node = canvas.node();
    if (UiRect* ur = parts.rect) {
        s.alpha = ur->alpha;
        ur->SetLayoutInternal(s.rect, s.ToScreen(s.rect), glm::vec2(0), s.alpha);
        if (ur->clipChildren) {
            s.clipped = true;
            s.clip = s.ToScreen(s.rect);
        }
    }
    if (parts.IsControl()) s.control = &node;
    return s;
}

// Places a node's rectangle inside its parent's and derives the node's state.
UiSystem::State ChildState(const UiSystem::State& p, Node& node, const UiSystem::Parts& parts) {
    // Starting from the parent's state lets a node without a UiRect pass the parent's rectangle
    // and scale on to its children.
    UiSystem::State s = p;
    if (UiRect* ur = parts.rect) {
        // A node moved by other code (a tween) since the last pass moves its rectangle by as
        // much, on top of any change made to the rectangle itself meanwhile.
        const glm::vec2 moved = glm::vec2(node.LocalPosition()) - ur->nodeWritten_;
        // Before the first write nodeWritten_ means nothing, so the difference is used only once
        // synced. If layout wrote x = 100 and a tween has since set 110, the rectangle moves by 10
        // and comes out at 110 below; differences up to 1e-4 are taken as rounding.
        if (ur->nodeSynced_ && glm::any(glm::greaterThan(glm::abs(moved), glm::vec2(1e-4f))))
            MoveLocalPosition(ur->rect, moved);
        const Rect2 r = ComputeRect(ur->rect, p.rect);
        const glm::vec2 pivot = LocalPosition(ur->rect, p.rect);
        const glm::vec2 local = pivot - p.pivotPoint;
        // The node and nodeWritten_ must change together, or the next pass would take layout's own
        // write for a move by other code. The node's z is kept.
        if (!ur->nodeSynced_ || local != ur->nodeWritten_) {
            node.SetLocalPosition({local, node.LocalPosition().z});
            ur->nodeWritten_ = local;
            ur->nodeSynced_ = true;
        }
        // The node's scale works about its pivot, on screen only.
        const glm::vec2 scale(node.LocalScale());
        // Chosen so that the pivot stays where it was on screen. With p.off 0, p.k 2, pivot 100
        // and scale 0.5, off becomes 100 and k becomes 1, so the pivot maps to 100 + 100 = 200,
        // the same as 2 * 100 before.
        s.off = p.off + p.k * pivot * (glm::vec2(1.0f) - scale);
        s.k = p.k * scale;
        s.rect = r;
        s.pivotPoint = pivot;
        s.alpha = p.alpha * ur->alpha;
        const Rect2 screen = s.ToScreen(r);
        ur->SetLayoutInternal(r, screen, local, s.alpha);
        if (ur->clipChildren) {
            // Nested clips can only narrow the visible area, never widen it.
            s.clip = p.clipped ? Intersect(p.clip, screen) : screen;
            s.clipped = true;
        }
    }
    if (parts.IsControl()) s.control = &node;
    return s;
}

}  // namespace

void UiSystem::LayoutCanvas(Canvas& canvas) {
    const Parts parts(canvas.node());
    LayoutNode(canvas.node(), parts, CanvasState(canvas, parts));
}

void UiSystem::LayoutNode(Node& node, const Parts& parts, const State& s) {
    // Done before the children are visited, so a fill or handle below this node is placed by the
    // new anchors in the same pass.
    if (parts.slider) parts.slider->UpdateVisuals();
    Text* text = parts.text;
    if (text && text->Enabled()) {
        ArabicText* shaper = parts.shaper;
        // Shaping must come before EmitText, which lays out the string the shaper writes. The
        // width uses the canvas scale without node scales, so a panel that grows or shrinks in an
        // animation does not cause reshaping each frame.
        if (shaper && shaper->Enabled()) {
            const float width = s.rect.Size().x * s.canvasScale;
            const int px = PixelSize(text->fontSize, s.canvasScale);
            if (shaper->NeedsShaping(width, px)) shaper->Refresh(*text, width, px);
        }
    }
    // A node emits its picture, then its text, then its children, each over the one before.
    EmitImages(node, parts, s);
    EmitText(node, parts, s);
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        Node& child = *node.Child(i);
        if (!child.ActiveSelf()) continue;
        const Parts childParts(child);
        LayoutNode(child, childParts, ChildState(s, child, childParts));
    }
}

// Works out one node's state without a full layout, by walking from its root canvas down to it.
// ChildState writes positions on the way, so the rectangles and local positions along the chain
// are updated as in a normal pass. Fails when the node is inactive or has no enabled canvas at or
// above it.
bool UiSystem::ChainState(const Node& node, State& out) {
    if (!node.ActiveInHierarchy()) return false;
    std::vector<Node*> chain;
    Node* rootCanvas = nullptr;
    for (Node* n = const_cast<Node*>(&node); n; n = n->Parent()) {
        chain.push_back(n);
        // Keep climbing: the topmost canvas is the layout root.
        if (Canvas* c = n->GetComponent<Canvas>(); c && c->Enabled()) rootCanvas = n;
    }
    if (!rootCanvas) return false;
    while (chain.back() != rootCanvas) chain.pop_back();
    const Parts rootParts(*rootCanvas);
    if (!rootParts.canvas) return false;
    State s = CanvasState(*rootParts.canvas, rootParts);
    // The last entry is the root, whose state is already in s. A chain of three visits indices 1
    // and 0; a chain of one visits none.
    for (std::size_t i = chain.size() - 1; i-- > 0;) s = ChildState(s, *chain[i], Parts(*chain[i]));
    out = s;
    return true;
}

// Uses the same formulas as LayoutNode, so text shaped early through ApplyNow is not shaped again
// at the next pass unless something has changed.
bool UiSystem::TextMetricsFor(const Node& node, float& width, int& pixelSize) {
    State s;
    if (!ChainState(node, s)) return false;
    const Text* text = node.GetComponent<Text>();
    width = s.rect.Size().x * s.canvasScale;
    pixelSize = PixelSize(text ? text->fontSize : 24, s.canvasScale);
    return true;
}

std::optional<Rect2> UiSystem::ScreenRectOf(const Node* node) {
    if (!node) return std::nullopt;
    State s;
    if (!ChainState(*node, s)) return std::nullopt;
    return s.ToScreen(s.rect);
}

// --- draw list

void UiSystem::AddQuad(UiDrawQuad q, const State& s) {
    // Invisible and empty quads are dropped here, so callers need not check for them.
    if (q.color.a <= 0.0f) return;
    if (q.rect.max.x <= q.rect.min.x || q.rect.max.y <= q.rect.min.y) return;
    if (s.clipped) {
        // A quad wholly outside the clip is left out. One partly inside keeps its full rectangle
        // and carries the clip along, since cutting the rectangle would also mean changing its uv.
        const Rect2 visible = Intersect(q.rect, s.clip);
        if (visible.max.x <= visible.min.x || visible.max.y <= visible.min.y) return;
        q.clipped = true;
        q.clip = s.clip;
    }
    drawList_.push_back(std::move(q));
}

void UiSystem::EmitImages(Node& node, const Parts& parts, const State& s) {
    const Rect2 screen = s.ToScreen(s.rect);
    glm::vec4 tint(1.0f);
    if (Button* b = parts.button; b && b->Enabled()) tint = b->Tint();
    if (Dropdown* d = parts.dropdown; d && d->Enabled() && !d->interactable)
        tint = d->disabledColor;
    // A control takes the pointer even without a picture; other nodes need an enabled component
    // with raycastTarget set.
    bool covers = parts.IsControl();

    if (Image* img = parts.image; img && img->Enabled()) {
        covers = covers || img->raycastTarget;
        UiDrawQuad q;
        q.source = &node;
        q.rect = screen;
        q.color = img->color * tint;
        q.color.a *= s.alpha;
        if (!img->sprite.empty()) {
            q.kind = UiTextureKind::ImageAsset;
            q.asset = img->sprite;
            if (img->preserveAspect && spriteSize) {
                if (auto size = spriteSize(img->sprite); size && size->x > 0 && size->y > 0) {
                    const glm::vec2 box = screen.Size();
                    const float aspect = static_cast<float>(size->x) / static_cast<float>(size->y);
                    glm::vec2 fit = box;
                    // Shrinks the side that is too long. A square picture in a 200 by 100 box has
                    // ratio 2 > 1, so its width becomes 100 and it is centred with 50 pixels free
                    // on each side.
                    if (box.x / std::max(box.y, 1e-6f) > aspect)
                        fit.x = box.y * aspect;
                    else
                        fit.y = box.x / aspect;
                    q.rect.min = screen.Center() - fit * 0.5f;
                    q.rect.max = q.rect.min + fit;
                }
            }
        }
        const float fill = std::clamp(img->fillAmount, 0.0f, 1.0f);
        if (fill < 1.0f) {
            // The rectangle and the texture range are cut by the same share, so the picture is
            // cropped and not squeezed: fill 0.25 of a 200 pixel picture draws its left quarter,
            // 50 pixels wide.
            q.rect.max.x = q.rect.min.x + (q.rect.max.x - q.rect.min.x) * fill;
            q.uv.z = q.uv.x + (q.uv.z - q.uv.x) * fill;
        }
        if (fill > 0.0f) AddQuad(std::move(q), s);
    }
    if (RawImage* raw = parts.rawImage; raw && raw->Enabled()) {
        covers = covers || raw->raycastTarget;
        UiDrawQuad q;
        q.source = &node;
        q.rect = screen;
        q.uv = raw->uvRect;
        q.color = raw->color * tint;
        q.color.a *= s.alpha;
        // Without a texture the quad shows the plain colour.
        q.kind = raw->texture.Empty() ? UiTextureKind::White : UiTextureKind::Raw;
        q.raw = raw->texture;
        AddQuad(std::move(q), s);
    }
    if (Text* t = parts.text; t && t->Enabled()) covers = covers || t->raycastTarget;

    // The target is the node's whole rectangle, even when the picture is narrowed by its aspect
    // ratio or fill.
    if (covers) {
        HitTarget h;
        h.node = &node;
        h.control = s.control;
        h.rect = screen;
        h.clipped = s.clipped;
        h.clip = s.clip;
        hits_.push_back(std::move(h));
    }
}

void UiSystem::EmitText(Node& node, const Parts& parts, const State& s) {
    Text* t = parts.text;
    if (!t || !t->Enabled()) return;
    const Font* font = FontFor(t->bold);
    if (!font || t->text.empty()) {
        // Clears the earlier results, so LineCount and Overflows do not go on describing text that
        // is no longer shown.
        t->SetLayoutInfoInternal(glm::vec2(0), {}, false);
        return;
    }
    TextStyle style;
    style.pixelSize = PixelSize(t->fontSize, s.canvasScale);
    style.alignment = t->alignment;
    style.wrap = t->wrap;
    style.lineSpacing = t->lineSpacing;
    const glm::vec2 box = s.rect.Size() * s.canvasScale;
    const TextLayoutResult& layout = cache_.Layout(t->text, *font, style, box);
    t->SetLayoutInfoInternal(layout.size, layout.lines, !layout.Fits());

    // Laid out at the canvas scale; node scales (panel animations) stretch the quads.
    const glm::vec2 extra = s.k / s.canvasScale;
    // The layout's coordinates start at the box's min corner, and this is where that corner falls
    // on screen. With k at 1.8 on a canvas scale of 2, extra is 0.9 and glyphs shrink towards the
    // same place as the rectangle.
    const glm::vec2 origin = s.off + s.k * s.rect.min;
    if (t->backgroundColor.a > 0.0f && !layout.lines.empty()) {
        const FontLineMetrics m = font->LineMetrics(style.pixelSize);
        const float pad = t->backgroundPadding * s.canvasScale;
        // The band runs from the leftmost line start to the rightmost line end, as aligned lines
        // can differ at both sides. It is added before the glyphs so that it lies behind them.
        float x0 = layout.lines.front().x, x1 = x0;
        for (const TextLine& l : layout.lines) {
            x0 = std::min(x0, l.x);
            x1 = std::max(x1, l.x + l.width);
        }
        const float top = layout.lines.front().baseline + m.ascender + pad;
        const float bottom = layout.lines.back().baseline + m.descender - pad;
        UiDrawQuad band;
        band.source = &node;
        band.rect = Normalised(origin + extra * glm::vec2(x0 - pad, bottom),
                               origin + extra * glm::vec2(x1 + pad, top));
        band.color = t->backgroundColor;
        band.color.a *= s.alpha;
        band.kind = UiTextureKind::White;
        AddQuad(std::move(band), s);
    }
    glm::vec4 color = t->color;
    color.a *= s.alpha;
    for (const GlyphQuad& g : layout.quads) {
        UiDrawQuad q;
        q.source = &node;
        q.rect = Normalised(origin + extra * glm::vec2(g.rect.x, g.rect.y),
                            origin + extra * glm::vec2(g.rect.z, g.rect.w));
        q.uv = g.uv;
        q.color = color;
        q.kind = UiTextureKind::GlyphPage;
        q.glyphPage = g.page;
        AddQuad(std::move(q), s);
    }
}

// --- dropdown list

Dropdown* UiSystem::OpenDropdown() const {
    return static_cast<Dropdown*>(openDropdown_.Get());
}

void UiSystem::SetOpenDropdown(Dropdown* dropdown) {
    // Sets the flag directly: Close would call back into this function while the old dropdown is
    // still the open one.
    if (Dropdown* old = OpenDropdown(); old && old != dropdown) old->SetOpenInternal(false);
    openDropdown_ = dropdown;
    listLayout_.reset();
    listScroll_ = 0;
    pressedItem_ = -1;
    listPressed_ = listDragging_ = false;
    if (!dropdown) return;
    dropdown->SetOpenInternal(true);
    // Placed at once so a tap in the same frame can reach the items.
    PlaceList(*dropdown);
    // Opened on a list that scrolls: the chosen item shows, at the bottom if it must.
    if (listLayout_ && listLayout_->itemHeight > 0) {
        // How many items fit in the view. With 5 shown and item 7 chosen, the list scrolls by 7 +
        // 1 - 5 = 3, which puts item 7 in the last row; for item 2 the result is negative and
        // ScrollList clamps it to 0.
        const float shown = listLayout_->list.Size().y / listLayout_->itemHeight;
        ScrollList(static_cast<float>(dropdown->value) + 1.0f - shown);
    }
}

// The list goes below the control when it fits there, else to the side with more room; when
// that side is too short for the whole list, the list takes all of it and scrolls.
void UiSystem::PlaceList(Dropdown& d) {
    Dropdown* dropdown = &d;
    listLayout_.reset();
    auto rect = ScreenRectOf(dropdown->GetNode());
    if (!rect) return;
    const UiRect* ur = dropdown->node().GetComponent<UiRect>();
    const float canvasH = ur ? ur->CanvasRect().Size().y : 0.0f;
    // Screen pixels per canvas unit, taken from the placed control so that node scales are
    // included.
    const float ky = canvasH > 0 ? rect->Size().y / canvasH : 1.0f;
    const float itemH = dropdown->itemHeight > 0 ? dropdown->itemHeight * ky : rect->Size().y;
    if (itemH <= 0) return;
    const float content = itemH * static_cast<float>(dropdown->options.size());
    const float screenW = static_cast<float>(Screen::Width());
    const float screenH = static_cast<float>(Screen::Height());
    constexpr float kSlack = 0.5f;  // pixels: a list that fits to the pixel fits
    const float below = std::clamp(rect->min.y, 0.0f, screenH);
    const float above = std::clamp(screenH - rect->max.y, 0.0f, screenH);
    const bool down = content <= below + kSlack || below >= above;
    const float room = down ? below : above;
    // With 400 pixels of items, 150 below and 300 above, the list opens upward and is 300 high;
    // the remaining 100 pixels are reached by scrolling.
    float height = std::min(content, room);
    // y grows upward and top is the list's upper edge. Opening down it touches the control's lower
    // edge; opening up, the list's lower edge rests on the control's upper one.
    float top = down ? std::min(rect->min.y, screenH) : std::max(rect->max.y, 0.0f) + height;
    if (room + kSlack < std::min(content, itemH)) {
        // Not one item's room on either side: over the control, within the screen.
        height = std::min(content, screenH);
        // The lower bound is the list's height, which keeps its bottom edge from falling below the
        // screen. The bounds are in order because height is at most screenH.
        top = std::clamp(rect->max.y, height, screenH);
    }
    float x0 = rect->min.x, x1 = rect->max.x;
    if (x1 - x0 >= screenW) {
        x0 = 0;
        x1 = screenW;
    } else {
        // Moves the list back on screen without changing its width: a right edge at 1300 on a 1280
        // wide screen gives a shift of -20.
        const float shift = x0 < 0 ? -x0 : x1 > screenW ? screenW - x1 : 0.0f;
        x0 += shift;
        x1 += shift;
    }
    ListLayout l;
    l.list = {{x0, top - height}, {x1, top}};
    l.itemHeight = itemH;
    // Scroll positions count items, not pixels: 100 hidden pixels with items 40 high give 2.5.
    l.maxScroll = std::max(0.0f, (content - height) / itemH);
    listScroll_ = std::clamp(listScroll_, 0.0f, l.maxScroll);
    for (std::size_t i = 0; i < dropdown->options.size(); ++i) {
        // At scroll 1.5 with items 40 high, item 2 has its upper edge 20 below the top. Items
        // outside the view get rectangles too, so users of them must cut them to the list.
        const float y1 = top + (listScroll_ - static_cast<float>(i)) * itemH;
        l.items.push_back({{x0, y1 - itemH}, {x1, y1}});
    }
    listLayout_ = std::move(l);
}

void UiSystem::ScrollList(float items) {
    Dropdown* d = OpenDropdown();
    if (!d || !listLayout_) return;
    listScroll_ = std::clamp(listScroll_ + items, 0.0f, listLayout_->maxScroll);
    // Placed again at once, so that hit tests in the same frame use the scrolled item rectangles.
    PlaceList(*d);
}

// Returns false when no list can take the key, so the caller may use it elsewhere. With a list
// open the key counts as used even if the list cannot move further.
bool UiSystem::HandleKey(UiKey key) {
    if (!OpenDropdown() || !listLayout_ || listLayout_->itemHeight <= 0) return false;
    // A page is the number of whole items in view, at least one: a 210 pixel list with items 40
    // high moves by 5.
    const float page =
        std::max(1.0f, std::floor(listLayout_->list.Size().y / listLayout_->itemHeight));
    const float all = static_cast<float>(listLayout_->items.size());
    // Home and End ask for the full item count, which is more than enough; ScrollList clamps it to
    // the first or last position.
    const float by = key == UiKey::Up         ? -1.0f
                     : key == UiKey::Down     ? 1.0f
                     : key == UiKey::PageUp   ? -page
                     : key == UiKey::PageDown ? page
                     : key == UiKey::Home     ? -all
                                              : all;
    ScrollList(by);
    return true;
}

std::optional<Rect2> UiSystem::DropdownListRect() const {
    if (!OpenDropdown() || !listLayout_) return std::nullopt;
    return listLayout_->list;
}

std::optional<Rect2> UiSystem::DropdownItemRect(int index) const {
    if (!OpenDropdown() || !listLayout_) return std::nullopt;
    if (index < 0 || index >= static_cast<int>(listLayout_->items.size())) return std::nullopt;
    return listLayout_->items[static_cast<std::size_t>(index)];
}

std::optional<Rect2> UiSystem::DropdownVisibleItemRect(int index) const {
    auto item = DropdownItemRect(index);
    if (!item) return std::nullopt;
    // Cut to the list, so an item scrolled halfway out gives only the half that can be seen and
    // pressed.
    const Rect2 shown = Intersect(*item, listLayout_->list);
    if (shown.max.y - shown.min.y <= 0 || shown.max.x - shown.min.x <= 0) return std::nullopt;
    return shown;
}

void UiSystem::EmitDropdownList() {
    Dropdown* d = OpenDropdown();
    if (!d) return;
    // A dropdown that was hidden or disabled must not leave its list on screen.
    if (!d->IsActiveAndEnabled()) {
        SetOpenDropdown(nullptr);
        return;
    }
    PlaceList(*d);  // follows the control if it moved
    if (!listLayout_) return;
    State s;  // screen space, unclipped
    const ListLayout& l = *listLayout_;
    UiDrawQuad bg;
    bg.rect = l.list;
    bg.color = d->listColor;
    AddQuad(bg, s);

    const UiRect* ur = d->node().GetComponent<UiRect>();
    const float canvasH = ur ? ur->CanvasRect().Size().y : 0.0f;
    const float ky = canvasH > 0 ? ur->ScreenRect().Size().y / canvasH : 1.0f;
    for (std::size_t i = 0; i < l.items.size() && i < d->options.size(); ++i)
        EmitListItem(*d, i, l.items[i], l.list, ky);

    // A list that scrolls says so: a thin bar along its right edge, its thumb where the view is.
    if (l.maxScroll > 0) {
        const float total = static_cast<float>(l.items.size());
        const float h = l.list.Size().y;
        const float w = std::max(3.0f, 6.0f * ky);
        UiDrawQuad track;
        track.rect = {{l.list.max.x - w, l.list.min.y}, l.list.max};
        track.color = d->itemTextColor * glm::vec4(1, 1, 1, 0.12f);
        AddQuad(track, s);
        UiDrawQuad thumb = track;
        // The thumb's offset and length are shares of the whole content. With ten items 40 high in
        // a 200 pixel list at scroll 2.5, it begins 50 below the top and is 200 * 200 / 400 = 100
        // long; at the largest scroll, 5, it ends exactly at the bottom.
        const float top = l.list.max.y - h * (listScroll_ / total);
        thumb.rect.max.y = top;
        thumb.rect.min.y = top - h * (h / (total * l.itemHeight));
        thumb.color = d->itemTextColor * glm::vec4(1, 1, 1, 0.45f);
        AddQuad(thumb, s);
    }
}

void UiSystem::EmitListItem(const Dropdown& d, std::size_t i, const Rect2& item, const Rect2& list,
                            float ky) {
    const Rect2 shown = Intersect(item, list);
    if (shown.max.y <= shown.min.y) return;  // scrolled out of view
    // Only the clip of this State is used, to carry the list's bounds into AddQuad.
    State clip;
    clip.clipped = true;
    clip.clip = list;
    UiDrawQuad q;
    q.rect = item;
    q.color = static_cast<int>(i) == d.value ? d.selectedItemColor : d.itemColor;
    AddQuad(q, clip);
    if (d.options[i].empty()) return;
    const Text* caption = d.captionText.Get();
    const Font* font = FontFor(caption && caption->bold);
    if (!font) return;
    // The dropdown's own item size comes first, then the caption's, then 24 when there is no
    // caption.
    const int fontSize = d.itemFontSize > 0 ? d.itemFontSize : caption ? caption->fontSize : 24;
    TextStyle style;
    style.pixelSize = PixelSize(fontSize, ky);
    style.alignment = TextAlignment::MiddleLeft;
    style.wrap = false;
    const float pad = 10.0f * ky;
    const glm::vec2 box(std::max(0.0f, item.Size().x - 2 * pad), item.Size().y);
    const TextLayoutResult& layout = cache_.Layout(d.options[i], *font, style, box);
    const glm::vec2 origin = item.min + glm::vec2(pad, 0);
    // The glyphs are cut to the visible part of their own item, so a long option cannot run past
    // the edge of the row.
    clip.clip = shown;
    for (const GlyphQuad& g : layout.quads) {
        UiDrawQuad t;
        t.rect = {origin + glm::vec2(g.rect.x, g.rect.y), origin + glm::vec2(g.rect.z, g.rect.w)};
        t.uv = g.uv;
        t.color = d.itemTextColor;
        t.kind = UiTextureKind::GlyphPage;
        t.glyphPage = g.page;
        AddQuad(std::move(t), clip);
    }
}

// --- pointer

const UiSystem::HitTarget* UiSystem::HitAt(glm::vec2 p) const {
    // Goes backwards because the last target laid out is on top. Nodes can be hidden or destroyed
    // after the layout that recorded them, so each is checked again. The result points into hits_
    // and is valid only until the next Layout clears it.
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
        Node* n = it->node.Get();
        if (!n || !n->ActiveInHierarchy()) continue;
        if (!Inside(it->rect, p)) continue;
        if (it->clipped && !Inside(it->clip, p)) continue;
        return &*it;
    }
    return nullptr;
}

Node* UiSystem::ControlAt(glm::vec2 screenPoint) const {
    // The list lies over everything, so it is asked before the recorded targets.
    if (listLayout_ && OpenDropdown() && Inside(listLayout_->list, screenPoint))
        return OpenDropdown()->GetNode();
    const HitTarget* h = HitAt(screenPoint);
    if (!h) return nullptr;
    if (Node* c = h->control.Get()) return c;
    return h->node.Get();
}

// The first control found on the node decides, in the order button, slider, dropdown, even if that
// one is disabled.
bool UiSystem::Interactable(Node* control) const {
    if (!control || !control->ActiveInHierarchy()) return false;
    if (Button* b = control->GetComponent<Button>()) return b->Enabled() && b->interactable;
    if (Slider* s = control->GetComponent<Slider>()) return s->Enabled() && s->interactable;
    if (Dropdown* d = control->GetComponent<Dropdown>()) return d->Enabled() && d->interactable;
    return false;
}

void UiSystem::DragSlider(Slider& slider, glm::vec2 p) {
    const UiRect* ur = slider.node().GetComponent<UiRect>();
    // Before the first layout there is no screen rectangle to measure against.
    if (!ur || !ur->LaidOut()) return;
    const Rect2& r = ur->ScreenRect();
    const float w = r.Size().x;
    if (w <= 0) return;
    // Dragging past either end gives a share outside 0..1, which SetNormalizedValue clamps, so the
    // slider rests at its limit.
    slider.SetNormalizedValue((p.x - r.min.x) / w);
}

namespace {
// A press on the open list that moves this far (a fraction of an item) scrolls the list
// instead of choosing the item it began on.
constexpr float kListDragItems = 0.2f;
}  // namespace

void UiSystem::DragList(glm::vec2 p) {
    if (!listPressed_ || !listLayout_ || listLayout_->itemHeight <= 0) return;
    const float moved = (p.y - listPressAt_.y) / listLayout_->itemHeight;
    // Once begun, a drag stays a drag even if the pointer comes back to where it started, and its
    // release chooses nothing.
    if (!listDragging_ && std::abs(moved) > kListDragItems) {
        listDragging_ = true;
        pressedItem_ = -1;
    }
    // The items follow the finger: moving it up brings the later ones into view.
    if (listDragging_) ScrollList(listPressScroll_ + moved - listScroll_);
}

// Returns whether the UI takes this input. The answer is settled at the press and kept in
// pressConsumed_ until the release: a press begun on the UI stays with it when the pointer leaves,
// and one begun elsewhere is not taken when it crosses a control.
bool UiSystem::HandlePointer(const UiPointer& pointer) {
    const glm::vec2 p = pointer.position;
    // Hit tests read the recorded targets, so an outdated layout is redone first.
    if (stale_) Layout();
    bool consumed = false;
    // The wheel scrolls an open list wherever the pointer is: the list is all that listens.
    if (pointer.wheel != 0 && OpenDropdown()) ScrollList(-pointer.wheel);
    if (pointer.down) {
        pressed_.Reset();
        dragging_ = false;
        pressedItem_ = -1;
        pressConsumed_ = false;
        listPressed_ = listDragging_ = false;
        if (OpenDropdown()) {
            // An open list takes the whole screen: items select, anything else closes it.
            pressConsumed_ = true;
            if (listLayout_ && Inside(listLayout_->list, p)) {
                listPressed_ = true;
                listPressAt_ = p;
                listPressScroll_ = listScroll_;
                for (std::size_t i = 0; i < listLayout_->items.size(); ++i)
                    if (Inside(listLayout_->items[i], p)) pressedItem_ = static_cast<int>(i);
            } else {
                SetOpenDropdown(nullptr);
            }
        } else if (const HitTarget* h = HitAt(p)) {
            // Taken even when the control is not interactable, so the press does not go through to
            // whatever lies behind.
            pressConsumed_ = true;
            Node* c = h->control.Get();
            if (c && Interactable(c)) {
                // The pressed control is remembered, so a slider goes on following the pointer
                // outside its own rectangle.
                pressed_ = c;
                if (Button* b = c->GetComponent<Button>()) b->SetPressedInternal(true);
                if (Slider* s = c->GetComponent<Slider>()) {
                    dragging_ = true;
                    DragSlider(*s, p);
                }
            }
        }
        consumed = pressConsumed_;
    }
    // Also run on release, and before the choice below, so a movement that arrives together with
    // the release can still turn the press into a scroll.
    if ((pointer.held && !pointer.down) || pointer.up) DragList(p);
    if (pointer.held && !pointer.down) {
        if (dragging_)
            if (Node* c = pressed_.Get())
                if (Slider* s = c->GetComponent<Slider>(); s && Interactable(c)) DragSlider(*s, p);
        consumed = consumed || pressConsumed_;
    }
    if (pointer.up) {
        consumed = consumed || pressConsumed_;
        if (pressedItem_ >= 0) {
            Dropdown* d = OpenDropdown();
            const auto item = DropdownVisibleItemRect(pressedItem_);
            // The release must fall on the visible part of the item that was pressed; otherwise
            // the list stays open and nothing is chosen.
            if (d && item && Inside(*item, p)) {
                // Copied first, because SetOpenDropdown resets pressedItem_. The list is closed
                // before SetValue, so a listener that opens a dropdown does not have it closed
                // again here.
                const int index = pressedItem_;
                SetOpenDropdown(nullptr);
                d->SetValue(index);
            }
        } else if (Node* c = pressed_.Get()) {
            const HitTarget* h = HitAt(p);
            // Compares controls and not nodes, so a release over the button's label still counts
            // as over the button.
            const bool over = h && h->control.Get() == c;
            if (Button* b = c->GetComponent<Button>()) {
                // The pressed look ends wherever the pointer is released, and before listeners
                // run.
                b->SetPressedInternal(false);
                if (over && Interactable(c)) b->onClick.Invoke();
            } else if (Dropdown* d = c->GetComponent<Dropdown>()) {
                if (over && Interactable(c)) d->Open();
            }
        }
        pressed_.Reset();
        pressedItem_ = -1;
        dragging_ = false;
        listPressed_ = listDragging_ = false;
        pressConsumed_ = false;
    }
    return consumed;
}

}  // namespace zv

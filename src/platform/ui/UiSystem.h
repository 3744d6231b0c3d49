#pragma once
// The UI system: each frame (PostUpdate) it lays out every canvas of the live scenes
// (canvas -> rectangles -> shaper -> text), and builds the draw list for the renderer in
// drawing order: canvases by sortingOrder, then hierarchy order, an open dropdown list last.
// The input layer hands it the pointer through HandlePointer; what the UI consumes must not
// reach the 3-D world.
//
//   zv::Engine engine;
//   zv::UiSystem ui(engine);  // registers the UI components and joins the frame
//   ...
//   if (!ui.HandlePointer(pointer)) world.HandlePointer(pointer);
//   renderer.DrawUi(ui.DrawList(), ui.Atlas());
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/text/Font.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/UiTypes.h"

namespace zv {

class Canvas;
class Dropdown;
class Slider;

// Registers every UI component type; call once before loading scenes.
void LinkUi();

struct UiSystemOptions {
    bool loadDefaultFonts = true;  // DejaVu Sans regular and bold from the font folders
};

class UiSystem : public System {
  public:
    explicit UiSystem(Engine& engine, UiSystemOptions options = {});
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The system of the running engine, if one exists.
    static UiSystem* Current();

    void PostUpdate() override { Layout(); }
    void SceneUnloading(Scene&) override;
    void SceneActivated(Scene&) override { stale_ = true; }

    // Lays out every canvas and rebuilds the draw list and the pointer targets.
    void Layout();

    // The pointer for this frame; true when the UI consumed it. Hit-tests against the latest
    // layout (the previous frame's), or a fresh one when a scene was loaded since.
    bool HandlePointer(const UiPointer& pointer);

    // Where a node's rectangle is on screen now (laid out on the spot if needed); none for a
    // node outside any active canvas.
    std::optional<Rect2> ScreenRectOf(const Node* node);
    // The topmost control (or, failing that, the topmost graphic covering input) at a point.
    Node* ControlAt(glm::vec2 screenPoint) const;

    // The open dropdown; the screen rectangle of its list as it shows, of its item i where
    // the item lies now (scrolled, so possibly outside the list) and of the part of item i
    // that shows (none when it is scrolled out of view).
    Dropdown* OpenDropdown() const;
    std::optional<Rect2> DropdownListRect() const;
    std::optional<Rect2> DropdownItemRect(int index) const;
    std::optional<Rect2> DropdownVisibleItemRect(int index) const;

    // A key for the open dropdown list, which it scrolls; false when nothing took it.
    bool HandleKey(UiKey key);

    const std::vector<UiDrawQuad>& DrawList() const { return drawList_; }

    // Glyphs: the renderer uploads the dirty regions of the atlas pages.
    GlyphAtlas& Atlas() { return atlas_; }
    TextLayoutCache& LayoutCache() { return cache_; }
    void SetFonts(std::shared_ptr<const Font> regular, std::shared_ptr<const Font> bold);
    const Font* FontFor(bool bold) const;

    // Pixel size of sprites by asset path, for preserveAspect; set by the renderer.
    std::function<std::optional<glm::ivec2>(const std::string&)> spriteSize;

    // The shaper's inputs for a text node: rectangle width and font size in pixels (at the
    // canvas scale). False when the node is not under an active canvas.
    bool TextMetricsFor(const Node& node, float& width, int& pixelSize);

    // Opened and closed by Dropdown.
    void SetOpenDropdown(Dropdown* dropdown);

    // Layout state at one node, and the UI components found on it (defined in the .cpp).
    struct State;
    struct Parts;

  private:
    struct HitTarget {
        Ref<Node> node;     // the graphic or control hit
        Ref<Node> control;  // its nearest control (button, slider, dropdown), or none
        Rect2 rect;
        bool clipped = false;
        Rect2 clip;
    };
    struct ListLayout {
        Rect2 list;                // the part that shows, always inside the screen
        std::vector<Rect2> items;  // every item where it lies now
        float itemHeight = 0;
        float maxScroll = 0;  // items
    };

    void LayoutCanvas(Canvas& canvas);
    void LayoutNode(Node& node, const Parts& parts, const State& s);
    bool ChainState(const Node& node, State& out);
    void EmitText(Node& node, const Parts& parts, const State& s);
    void EmitImages(Node& node, const Parts& parts, const State& s);
    void EmitDropdownList();
    void AddQuad(UiDrawQuad q, const State& s);
    const HitTarget* HitAt(glm::vec2 p) const;
    void PlaceList(Dropdown& dropdown);
    void ScrollList(float items);
    void DragList(glm::vec2 p);
    void EmitListItem(const Dropdown& dropdown, std::size_t index, const Rect2& item,
                      const Rect2& list, float ky);
    bool Interactable(Node* control) const;
    void DragSlider(Slider& slider, glm::vec2 p);

    Engine& engine_;
    std::shared_ptr<const Font> regular_;
    std::shared_ptr<const Font> bold_;
    GlyphAtlas atlas_;
    TextLayoutCache cache_;
    std::vector<UiDrawQuad> drawList_;
    std::vector<HitTarget> hits_;

    Ref<Component> openDropdown_;
    std::optional<ListLayout> listLayout_;
    float listScroll_ = 0;  // items scrolled off the top of the list
    int pressedItem_ = -1;
    bool listPressed_ = false;   // the press began on the open list
    bool listDragging_ = false;  // and has moved far enough to scroll it
    glm::vec2 listPressAt_{0};
    float listPressScroll_ = 0;

    Ref<Node> pressed_;  // control under the pointer when it went down
    bool pressConsumed_ = false;
    bool dragging_ = false;
    bool stale_ = true;  // no layout since the last scene change
};

}  // namespace zv

/*
 * Turns the live scene and the UI into one frame description for the renderer, and skips the
 * drawing when a hash says nothing changed. BeginFrame feeds window events to Input and keeps
 * Screen at the drawable size; Render builds the cameras, then the UI, compares both with the last
 * drawn frame and sets drew_; EndOfFrame serves queued captures and presents only if drew_ is set.
 * Meshes and textures are created on first use and kept in maps, so their handle ids can stand for
 * their contents in the hash. RenderNow and RenderIdsNow draw outside that cycle and make the next
 * Render draw afresh.
 */
#include "platform/render_scene/DisplaySystem.h"

#include <algorithm>
#include <chrono>
#include <type_traits>

#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Screen.h"
#include "platform/base/Text.h"
#include "platform/core/Camera.h"
#include "platform/input/Input.h"
#include "platform/render/Bitmap.h"
#include "platform/render/GlyphOutline.h"
#include "platform/render/MeshData.h"
#include "platform/render/Particles.h"
#include "platform/render/Renderer.h"
#include "platform/render/UiBatch.h"
#include "platform/render/Window.h"
#include "platform/render_scene/Renderers.h"
#include "platform/tracker_scene/ArComponents.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/ui/UiSystem.h"

namespace zv {
namespace {
// The display constructed last, not owned. The destructor clears it only when it still points at
// the dying object, so destroying an older display leaves a newer one reachable through Instance.
DisplaySystem* gDisplay = nullptr;

// Letters and digits are mapped by offset, which needs both enums to list A to Z and the ten
// digits consecutively: Num3 lies 3 past Num0 and so becomes Digit0 + 3. Keys without a mapping,
// such as Tab or F1, give Key::None, and BeginFrame drops those.
Key InputKeyOf(WindowKey k) {
    if (k >= WindowKey::A && k <= WindowKey::Z)
        return static_cast<Key>(static_cast<int>(Key::A) +
                                (static_cast<int>(k) - static_cast<int>(WindowKey::A)));
    if (k >= WindowKey::Num0 && k <= WindowKey::Num9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) +
                                (static_cast<int>(k) - static_cast<int>(WindowKey::Num0)));
    switch (k) {
        case WindowKey::Escape:
            return Key::Escape;
        case WindowKey::Left:
            return Key::Left;
        case WindowKey::Right:
            return Key::Right;
        case WindowKey::Up:
            return Key::Up;
        case WindowKey::Down:
            return Key::Down;
        case WindowKey::Space:
            return Key::Space;
        case WindowKey::Enter:
            return Key::Enter;
        case WindowKey::PageUp:
            return Key::PageUp;
        case WindowKey::PageDown:
            return Key::PageDown;
        case WindowKey::Home:
            return Key::Home;
        case WindowKey::End:
            return Key::End;
        default:
            return Key::None;
    }
}
}  // namespace

// Registers the object with the engine and the screenshot hook by its address, so it has to stay
// in place until the destructor undoes both. The references and pointers passed in are kept and
// not owned, and must outlive it.
DisplaySystem::DisplaySystem(Engine& engine, Window* window, Renderer& renderer, UiSystem& ui,
                             ArRuntime* ar)
    : engine_(engine), window_(window), renderer_(renderer), ui_(ui), ar_(ar) {
    gDisplay = this;
    LinkDisplay();
    engine_.AddSystem(this);
    // Screen gets a size here because BeginFrame returns early without a window and would not set
    // one.
    const glm::ivec2 size = renderer_.TargetSize();
    Screen::SetSize(size.x, size.y);
    // The callback writes to a local variable, so the hook relies on RunFrame reaching EndOfFrame
    // before it returns. ok starts out false, so a capture that did not happen is reported as a
    // failure too.
    Automation::Hooks().screenshot = [this](const std::string& file, std::string& err) {
        bool ok = false;
        CaptureAtEndOfFrame(file, [&ok](bool r) { ok = r; });
        engine_.RunFrame();
        if (!ok) err = "cannot write " + file;
        return ok;
    };
}

DisplaySystem::~DisplaySystem() {
    Automation::Hooks().screenshot = nullptr;
    // Exists is asked before Get, and the addresses are compared, so the system is removed only
    // from the engine it was added to, and only while that engine is the current one.
    if (Engine::Exists() && &Engine::Get() == &engine_) engine_.RemoveSystem(this);
    if (gDisplay == this) gDisplay = nullptr;
}

DisplaySystem* DisplaySystem::Instance() {
    return gDisplay;
}

void DisplaySystem::BeginFrame() {
    if (!window_) return;
    std::vector<WindowEvent> events;
    window_->PollEvents(events);
    // The renderer draws at the drawable size each frame; the screen follows it even when the
    // window did not announce the change (a page's canvas follows its CSS size).
    const glm::ivec2 drawable = window_->DrawableSize();
    // A zero drawable size is ignored and Screen keeps its last usable size.
    if (drawable.x > 0 && drawable.y > 0 &&
        (drawable.x != Screen::Width() || drawable.y != Screen::Height()))
        Screen::SetSize(drawable.x, drawable.y);
    // Read after the size check above, so positions are flipped against the current height. The
    // window counts y from the top and Input from the bottom: at height 720, y = 100 becomes 620.
    // The height is taken once, so the whole batch of events uses the same one.
    const float h = static_cast<float>(Screen::Height());
    auto flip = [h](glm::vec2 p) { return glm::vec2(p.x, h - p.y); };
    for (const auto& e : events) {
        switch (e.type) {
            case WindowEventType::Quit:
                Input::Push({InputEventType::Quit, {}});
                break;
            case WindowEventType::Resized:
                Screen::SetSize(e.size.x, e.size.y);
                break;
            case WindowEventType::Minimized:
                Input::Push({InputEventType::AppPaused, {}});
                break;
            case WindowEventType::Restored:
                Input::Push({InputEventType::AppResumed, {}});
                break;
            case WindowEventType::KeyDown:
                // Auto-repeat is filtered out, so holding a key down gives Input a single KeyDown
                // until it is released.
                if (!e.repeat && InputKeyOf(e.key) != Key::None)
                    Input::Push(InputEvent::KeyDown(InputKeyOf(e.key)));
                break;
            case WindowEventType::KeyUp:
                if (InputKeyOf(e.key) != Key::None)
                    Input::Push(InputEvent::KeyUp(InputKeyOf(e.key)));
                break;
            case WindowEventType::MouseMove:
                Input::Push({InputEventType::PointerMove, flip(e.position)});
                break;
            case WindowEventType::MouseDown:
                // Only the left button acts as the pointer; the other buttons produce no input
                // event.
                if (e.button == MouseButton::Left)
                    Input::Push({InputEventType::PointerDown, flip(e.position)});
                break;
            case WindowEventType::MouseUp:
                if (e.button == MouseButton::Left)
                    Input::Push({InputEventType::PointerUp, flip(e.position)});
                break;
            case WindowEventType::MouseWheel:
                Input::Push(InputEvent::Wheel(e.wheel));
                break;
            case WindowEventType::TouchDown:
            case WindowEventType::TouchMove:
            case WindowEventType::TouchUp: {
                // The three touch types share one path, differing only in the event type. The
                // finger id goes along so that moves and releases can be matched to their press.
                InputEvent ie{e.type == WindowEventType::TouchDown   ? InputEventType::TouchDown
                              : e.type == WindowEventType::TouchMove ? InputEventType::TouchMove
                                                                     : InputEventType::TouchUp,
                              flip(e.position)};
                ie.touchId = static_cast<int>(e.finger);
                Input::Push(ie);
                break;
            }
            default:
                break;
        }
    }
}

// Renderers with the same key string share one mesh. The key must hold whatever shapes the
// geometry, or a changed renderer would get the old mesh back; text and depth are added for
// numerals only, since the other shapes ignore them. With size (2, 3, 4) a sphere is made from 1,
// a cylinder from 1 and 3, a plane from 2 by 4 and a quad from 2 by 3. A shape name not handled
// below becomes a box.
MeshHandle DisplaySystem::MeshFor(const MeshRenderer& r) {
    std::string key = r.shape + "|" + ToString(r.size);
    if (r.shape == "numeral") key += "|" + r.text + "|" + FormatFloat(r.depth, 3);
    if (r.shape == "model") key += "|" + r.model;
    if (auto it = meshes_.find(key); it != meshes_.end()) return it->second;
    MeshData data;
    if (r.shape == "sphere")
        data = MakeSphere(0.5f * r.size.x);
    else if (r.shape == "cylinder")
        data = MakeCylinder(0.5f * r.size.x, r.size.y);
    else if (r.shape == "cone")
        data = MakeCone(0.5f * r.size.x, r.size.y);
    else if (r.shape == "plane")
        data = MakePlane({r.size.x, r.size.z});
    else if (r.shape == "quad")
        data = MakeQuad({r.size.x, r.size.y});
    else if (r.shape == "numeral") {
        // Opened once, when the first numeral is needed, and shared from then on. A failed opening
        // is remembered as well: numerals become plain boxes for the rest of the run.
        static std::unique_ptr<OutlineFont> font =
            OutlineFont::Open(OutlineFont::DefaultNumeralFontPath());
        if (font) {
            NumeralMeshOptions o;
            o.depth = r.depth;
            data = MakeTextMesh(*font, DecodeUtf8(r.text), o);
        } else {
            data = MakeBox(r.size);
        }
    } else
        data = MakeBox(r.size);
    MeshHandle h = renderer_.CreateMesh(data);
    meshes_[key] = h;
    return h;
}

TextureHandle DisplaySystem::TextureFor(const std::string& assetPath) {
    // No path means untextured, which is a normal case and gives an empty handle without a
    // warning.
    if (assetPath.empty()) return {};
    if (auto it = textures_.find(assetPath); it != textures_.end()) return it->second;
    TextureHandle t;
    if (auto p = Paths::FindAsset(assetPath)) t = renderer_.LoadTexture(*p);
    if (!t) Log::Warning("texture \"" + assetPath + "\" not found");
    textures_[assetPath] = t;  // remembered even when missing: warn once
    return t;
}

namespace {

// FNV-1a over the values that decide a frame's pixels.
struct FrameHash {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // Hashes the raw bytes of a value, hence the check for trivially copyable types. A type with
    // padding should be added field by field, as Material is below, because padding bytes may
    // differ between equal values and cause needless redraws.
    template <class T>
    void Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&v, sizeof v);
    }
    void Add(const Material& m) {
        Add(m.color);
        Add(m.mainTexture.id);
        Add(m.uvScaleOffset);
        // Packs the flags into one number: lit is bit 0, blend starts at bit 1 and doubleSided is
        // bit 4, so blend has to stay below 8. A lit, double-sided material whose blend value is 0
        // gives 1 + 16 = 17.
        Add(static_cast<int>(m.lit) | static_cast<int>(m.blend) << 1 |
            static_cast<int>(m.doubleSided) << 4);
    }
};

// The frame's pixels depend only on these (and on the UI, hashed apart); moving particles
// make every frame new.
std::optional<std::uint64_t> KeyOf(const FrameDesc& frame, glm::ivec2 target,
                                   std::int64_t videoGeneration) {
    FrameHash h;
    h.Add(target);
    // The video texture keeps its id when new pixels are uploaded, so the generation number is
    // what tells one camera picture from the next.
    h.Add(videoGeneration);
    h.Add(frame.clearColor);
    for (const CameraPass& c : frame.cameras) {
        h.Add(c.view);
        h.Add(c.projection);
        // Anything newly added to a pass or a draw that can vary between frames must be hashed in
        // this function too, or a change to it alone would not reach the screen until the next
        // forced redraw.
        if (c.perspective) {
            h.Add(c.perspective->fovYDegrees);
            h.Add(c.perspective->nearPlane);
            h.Add(c.perspective->farPlane);
            h.Add(c.perspective->viewport);
        }
        h.Add(c.viewport);
        h.Add(static_cast<int>(c.clearColor) | static_cast<int>(c.clearDepth) << 1);
        h.Add(c.clearColorValue);
        h.Add(c.depth);
        h.Add(c.light.direction);
        if (c.background) {
            h.Add(c.background->texture.id);
            h.Add(c.background->mirrorX);
        }
        for (const MeshDraw& d : c.meshes) {
            h.Add(d.mesh.id);
            h.Add(d.world);
            h.Add(d.material);
        }
        for (const SpriteDraw& d : c.sprites) {
            h.Add(d.texture.id);
            h.Add(d.world);
            h.Add(d.size);
            h.Add(d.uv);
            h.Add(d.tint);
            h.Add(d.sortingOrder);
            h.Add(static_cast<int>(d.blend));
        }
        // An empty result means the frame cannot be compared, and Render then draws it. Once a
        // system has no particles and has stopped emitting, it adds nothing to the hash and frames
        // can be skipped again.
        for (const ParticleDraw& p : c.particles)
            if (p.system && (p.system->Count() > 0 || p.system->IsEmitting())) return std::nullopt;
    }
    return h.h;
}

}  // namespace

void DisplaySystem::Render() {
    drew_ = false;
    // With drawing switched off, a queued capture is enough to get this one frame drawn.
    if (!drawEveryFrame_ && captures_.empty()) return;
    FrameDesc frame;
    // Runs before KeyOf because it fills the frame and may raise videoGeneration_, and both go
    // into the key.
    BuildFrame(frame, nullptr);
    const bool uiChanged = BuildUi();
    // A frame where nothing changed is not drawn again (nor shown): the screen keeps the last
    // one. Now and then it is, in case the window lost what it showed.
    const auto key = KeyOf(frame, renderer_.TargetSize(), videoGeneration_);
    const auto now = std::chrono::steady_clock::now();
    // A pending capture, a changed UI, a frame without a key or a full second since the last
    // drawing each force a draw. A still scene is therefore skipped after 0.9 s but drawn after
    // 1.0 s. On the early return drew_ stays false, which keeps EndOfFrame from presenting.
    if (captures_.empty() && !uiChanged && key && frameKey_ && *key == *frameKey_ &&
        now - lastDrawn_ < std::chrono::seconds(1))
        return;
    frameKey_ = key;
    lastDrawn_ = now;
    // uiBatch_ is a member, so when only the scene changed, the batch built for an earlier frame
    // is used again as it is.
    frame.ui = &uiBatch_;
    renderer_.Render(frame);
    drew_ = true;
}

Bitmap DisplaySystem::RenderNow() {
    FrameDesc frame;
    BuildFrame(frame, nullptr);
    // This call takes up any pending UI change, so the next Render would see an unchanged UI.
    // Resetting frameKey_ below makes that frame get drawn all the same.
    BuildUi();
    frame.ui = &uiBatch_;
    renderer_.Render(frame);
    frameKey_.reset();  // the next frame is drawn whatever it holds
    return renderer_.Capture();
}

// Leaves out BuildUi, so a UI change stays pending for the next Render. The ids come from
// BuildFrame, which stops after the meshes when idOf is given.
Bitmap DisplaySystem::RenderIdsNow(const IdOf& idOf) {
    FrameDesc frame;
    BuildFrame(frame, &idOf);
    frame.idPass = true;
    renderer_.Render(frame);
    frameKey_.reset();
    return renderer_.Capture();
}

// Fills the frame with one pass per active camera. It is not a pure read: meshes and textures may
// be created on the way, and a new video picture is uploaded. Particle draws keep pointers to the
// effects' systems, so the frame must be rendered before the scene changes.
void DisplaySystem::BuildFrame(FrameDesc& frame, const IdOf* idOf) {
    frame.clearColor = {0.55f, 0.78f, 0.95f, 1.0f};
    std::vector<Camera*> cams = engine_.FindComponents<Camera>();
    std::erase_if(cams, [](Camera* c) { return !c->IsActiveAndEnabled(); });
    // Lower depth goes first in the frame's camera list. Cameras with equal depth have no
    // guaranteed order among themselves.
    std::sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    auto renderers = engine_.FindComponents<MeshRenderer>();
    auto sprites = engine_.FindComponents<SpriteRenderer>();
    auto effects = engine_.FindComponents<ParticleEffect>();
    for (Camera* cam : cams) {
        CameraPass pass;
        pass.view = cam->ViewMatrix();
        PerspectiveCamera pc;
        pc.fovYDegrees = cam->fieldOfView;
        pc.nearPlane = cam->nearClip;
        pc.farPlane = cam->farClip;
        pc.viewport = cam->viewport;
        pass.perspective = pc;
        pass.clearColor = cam->clearColorBuffer;
        pass.clearColorValue = cam->clearColor;
        pass.depth = cam->depth;
        // Lit as in a studio that moves with the camera, whichever way the card is turned: the
        // key from the upper left in front, with fill, rim and a highlight.
        const glm::mat3 camToWorld = glm::transpose(glm::mat3(pass.view));
        // The direction is given in camera space and turned into world space. The transpose serves
        // as the inverse rotation, which holds as long as the view matrix has no scale.
        pass.light.direction = camToWorld * glm::normalize(glm::vec3(0.55f, -0.65f, 0.5f));
        pass.light.intensity = 0.62f;
        pass.light.ambient = glm::vec3(0.44f);
        pass.light.fill = 0.3f;
        pass.light.rim = 0.35f;
        pass.light.specular = 0.22f;
        const int mask = cam->cullingMask;
        // Each layer is one bit of the culling mask: a node on layer 3 tests 1 << 3 = 8. The & 31
        // keeps the shift within the width of an int, so layer 35 would test the same bit as layer
        // 3.
        auto seen = [mask](const Node& n) { return (mask & (1 << (n.layer & 31))) != 0; };
        for (MeshRenderer* r : renderers) {
            if (!r->IsActiveAndEnabled() || !seen(r->node())) continue;
            MeshDraw d;
            // Without idOf the test ends at the null pointer and d.id keeps its default. With it,
            // the id is stored and a 0 skips the mesh before any mesh or texture is created for
            // it.
            if (idOf && (d.id = (*idOf)(*r)) == 0) continue;
            d.mesh = MeshFor(*r);
            d.world = r->node().WorldMatrix();
            d.material.mainTexture = TextureFor(r->mainTexture);
            // The colour is the look of an untextured part: a texture brings its own colours
            // (a tint under it turned textured objects muddy).
            d.material.color =
                d.material.mainTexture ? glm::vec4(1.0f, 1.0f, 1.0f, r->color.a) : r->color;
            d.material.lit = r->lit;
            d.material.blend = r->transparent ? BlendMode::Alpha : BlendMode::Opaque;
            d.material.doubleSided = r->doubleSided;
            pass.meshes.push_back(d);
        }
        // The id pass ends here for this camera, so sprites, particles and the video picture are
        // left out, and no video upload takes place.
        if (idOf) {
            frame.cameras.push_back(std::move(pass));
            continue;
        }
        for (SpriteRenderer* s : sprites) {
            if (!s->IsActiveAndEnabled() || !seen(s->node())) continue;
            SpriteDraw d;
            d.texture = TextureFor(s->sprite);
            d.world = s->node().WorldMatrix();
            d.size = s->size;
            d.tint = s->color;
            d.sortingOrder = s->sortingOrder;
            pass.sprites.push_back(d);
        }
        for (ParticleEffect* e : effects) {
            if (!e->IsActiveAndEnabled() || !e->System() || !seen(e->node())) continue;
            ParticleDraw d;
            d.system = e->System();
            d.texture = TextureFor(e->texture);
            d.blend = e->additive ? BlendMode::Additive : BlendMode::Alpha;
            pass.particles.push_back(d);
        }
        // The camera picture behind an AR camera that has a video background under it.
        if (ar_ && ar_->BoundCamera() == cam &&
            cam->node().GetComponentInChildren<VideoBackground>(false)) {
            int w = 0, h = 0;
            std::int64_t gen = 0;
            if (const void* px = ar_->Backend().LatestFrame(w, h, gen)) {
                // Each picture is uploaded once, even if several frames are built before the
                // tracker delivers the next. The texture is created with the first picture and
                // updated in place afterwards.
                if (gen != videoGeneration_) {
                    if (!video_)
                        video_ = renderer_.CreateTexture(w, h, PixelFormat::Bgr8,
                                                         static_cast<const uint8_t*>(px));
                    else
                        renderer_.UpdateTexture(video_, w, h, PixelFormat::Bgr8,
                                                static_cast<const uint8_t*>(px));
                    videoGeneration_ = gen;
                }
                VideoBackground* vb = cam->node().GetComponentInChildren<VideoBackground>(false);
                BackgroundPicture bg;
                // Any angle within one degree of half a turn counts, in either direction: -179.6
                // is 0.4 away from 180 and mirrors the picture, while 0 is 180 away and does not.
                bg.texture = video_;
                // The front camera turns the plane half a turn: the picture is mirrored.
                bg.mirrorX = std::abs(std::abs(vb->node().LocalEuler().y) - 180.0f) < 1.0f;
                pass.background = bg;
            }
        }
        frame.cameras.push_back(std::move(pass));
    }
}

// Returns whether the UI looks different from the last time it was built, and leaves uiBatch_
// ready to draw in both cases. Glyph pages come first because the quads take their texture handles
// from glyphPages_.
bool DisplaySystem::BuildUi() {
    // Glyph pages uploaded where they changed, then every quad; the batch is built again only
    // when a quad changed.
    bool changed = false;
    GlyphAtlas& atlas = ui_.Atlas();
    glyphPages_.resize(static_cast<std::size_t>(atlas.PageCount()));
    for (int i = 0; i < atlas.PageCount(); ++i) {
        const AtlasPage& page = atlas.Page(i);
        AlphaBitmapView view{page.width, page.height, page.pixels.data(), page.dirty,
                             page.dirtyRect};
        // A page without a texture counts as a change too, which covers pages just added by the
        // resize above.
        changed |= page.dirty || i >= static_cast<int>(glyphPages_.size()) ||
                   !glyphPages_[static_cast<std::size_t>(i)];
        glyphPages_[static_cast<std::size_t>(i)] =
            renderer_.SyncAlphaTexture(glyphPages_[static_cast<std::size_t>(i)], view);
        // Cleared only after the upload, which needs the dirty flag and rectangle held in the
        // view.
        atlas.ClearDirty(i);
    }
    quads_.clear();
    for (const UiDrawQuad& q : ui_.DrawList()) {
        UiQuad u;
        // Corners become origin and size: (10, 20) to (110, 50) gives x 10, y 20, width 100,
        // height 30.
        u.rect = {q.rect.min.x, q.rect.min.y, q.rect.max.x - q.rect.min.x,
                  q.rect.max.y - q.rect.min.y};
        u.uv = q.uv;
        u.color = q.color;
        switch (q.kind) {
            case UiTextureKind::White:
                break;
            case UiTextureKind::GlyphPage:
                // A page index past the end leaves the texture empty, just as for a White quad.
                if (q.glyphPage < static_cast<int>(glyphPages_.size()))
                    u.texture = glyphPages_[static_cast<std::size_t>(q.glyphPage)];
                break;
            case UiTextureKind::ImageAsset:
                u.texture = TextureFor(q.asset);
                break;
            case UiTextureKind::Raw:
                if (q.raw.picture) {
                    // Textures are kept per picture object, with the version last uploaded.
                    // Whoever edits the pixels has to change the version, or the old picture stays
                    // on screen.
                    auto& slot = rawTextures_[q.raw.picture.get()];
                    if (!slot.second || slot.first != q.raw.picture->version) {
                        const RgbaPicture& p = *q.raw.picture;
                        if (!slot.second)
                            slot.second = renderer_.CreateTexture(
                                p.width, p.height, PixelFormat::Rgba8, p.pixels.data());
                        else
                            renderer_.UpdateTexture(slot.second, p.width, p.height,
                                                    PixelFormat::Rgba8, p.pixels.data());
                        slot.first = p.version;
                        // Must be set by hand: an update keeps the texture id, so the quad hash
                        // below could not notice the new pixels.
                        changed = true;
                    }
                    u.texture = slot.second;
                }
                break;
        }
        if (q.clipped)
            u.clip = PixelRect{q.clip.min.x, q.clip.min.y, q.clip.max.x - q.clip.min.x,
                               q.clip.max.y - q.clip.min.y};
        quads_.push_back(u);
    }
    FrameHash h;
    // The batch is laid out for this screen size, so a resize has to rebuild it even when the
    // quads are the same.
    h.Add(glm::ivec2(Screen::Width(), Screen::Height()));
    for (const UiQuad& u : quads_) {
        h.Add(u.rect.x);
        h.Add(u.rect.y);
        h.Add(u.rect.width);
        h.Add(u.rect.height);
        h.Add(u.uv);
        h.Add(u.color);
        h.Add(u.texture.id);
        h.Add(u.clip.has_value());
        if (u.clip) {
            h.Add(u.clip->x);
            h.Add(u.clip->y);
            h.Add(u.clip->width);
            h.Add(u.clip->height);
        }
        h.Add(u.fillAmount);
        h.Add(u.fillFromRight);
    }
    // Both tests are needed: the hash sees moved, recoloured or retextured quads, and changed
    // covers new pixels behind an unchanged texture id.
    if (!changed && uiKey_ && *uiKey_ == h.h) return false;
    uiKey_ = h.h;
    uiBatch_.Reset({Screen::Width(), Screen::Height()}, UiOrigin::BottomLeft);
    for (const UiQuad& u : quads_) uiBatch_.Add(u);
    return true;
}

void DisplaySystem::CaptureAtEndOfFrame(const std::string& path, std::function<void(bool)> done,
                                        FileAccess access) {
    // The empty picture callback marks this entry as a file capture. A capture queued before
    // Render also forces that frame to be drawn.
    captures_.push_back({path, std::move(done), nullptr, access});
}

void DisplaySystem::CapturePictureAtEndOfFrame(std::function<void(const Bitmap&)> done) {
    // EndOfFrame recognises a picture capture by its picture callback, so done must not be empty.
    // The path and access mode are not used for it.
    captures_.push_back({"", nullptr, std::move(done), FileAccess::Shared});
}

void DisplaySystem::EndOfFrame() {
    // The list is moved out first because a callback may queue another capture. That one lands in
    // captures_ for a later frame and does not disturb the loop.
    auto pending = std::move(captures_);
    captures_.clear();
    for (auto& c : pending) {
        if (c.picture) {
            c.picture(renderer_.Capture());
            continue;
        }
        const bool ok = renderer_.CaptureToFile(c.path, 90, c.access);
        // A failed write is logged and also passed on to the callback, and the remaining captures
        // still run.
        if (!ok) Log::Error("screen capture to " + c.path + " failed");
        if (c.done) c.done(ok);
    }
    if (!drew_) return;  // the screen still shows the last frame
    renderer_.Present();
    // Offscreen nothing waits for a display: frames on the simulated clock come faster than
    // the software rasteriser draws them, and each queued frame holds its own memory (over a
    // gigabyte within a minute). A swap on a screen bounds the queue; here this does.
    if (window_ && window_->IsHeadless()) renderer_.LimitFramesInFlight(2);
}

void LinkDisplay() {}

}  // namespace zv

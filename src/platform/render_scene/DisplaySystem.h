#pragma once
// Draws the live scenes each frame through the renderer: every camera with the meshes,
// sprites and particles on its layers, the AR camera's video background, then the UI. Also
// turns the window's events into input and writes screen captures at the end of a frame.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/FileWrite.h"
#include "platform/core/Engine.h"
#include "platform/render/Bitmap.h"
#include "platform/render/RenderHandles.h"
#include "platform/render/UiBatch.h"

namespace zv {

class Window;
class Renderer;
class UiSystem;
class ArRuntime;
struct Bitmap;

class DisplaySystem : public System {
  public:
    // ar: the tracker whose camera picture is drawn behind the camera it is bound to (none:
    // no picture).
    DisplaySystem(Engine& engine, Window* window, Renderer& renderer, UiSystem& ui,
                  ArRuntime* ar = nullptr);
    ~DisplaySystem() override;
    static DisplaySystem* Instance();

    void BeginFrame() override;  // window events -> input
    void Render() override;
    void EndOfFrame() override;  // captures, then present

    // Writes the frame being rendered to a PNG (or JPG by extension) at the end of it.
    void CaptureAtEndOfFrame(const std::string& path, std::function<void(bool ok)> done = {},
                             FileAccess access = FileAccess::Shared);
    // The frame as rendered, as RGBA (top row first), at the end of this frame.
    void CapturePictureAtEndOfFrame(std::function<void(const Bitmap&)> done);
    Renderer& GetRenderer() { return renderer_; }

    // For measuring what is on screen (tests): the scene as it is now, drawn and read back at
    // once outside the frame loop; and its id pass, where idOf gives each mesh its id (0 leaves
    // it out) and every other kind of drawing is left out.
    using IdOf = std::function<std::uint32_t(const class MeshRenderer&)>;
    Bitmap RenderNow();
    Bitmap RenderIdsNow(const IdOf& idOf);
    // Off: frames are drawn only when a capture asks for them (runs that only measure).
    void SetDrawEveryFrame(bool on) { drawEveryFrame_ = on; }

  private:
    void BuildFrame(struct FrameDesc& frame, const IdOf* idOf);
    bool BuildUi();  // true when the overlay changed
    MeshHandle MeshFor(const class MeshRenderer& r);
    TextureHandle TextureFor(const std::string& assetPath);

    Engine& engine_;
    Window* window_;
    Renderer& renderer_;
    UiSystem& ui_;
    ArRuntime* ar_;
    std::map<std::string, MeshHandle> meshes_;
    std::map<std::string, TextureHandle> textures_;
    std::vector<TextureHandle> glyphPages_;
    std::map<const void*, std::pair<std::uint64_t, TextureHandle>> rawTextures_;
    TextureHandle video_;
    std::int64_t videoGeneration_ = -1;
    struct Capture {
        std::string path;
        std::function<void(bool)> done;
        std::function<void(const Bitmap&)> picture;
        FileAccess access = FileAccess::Shared;
    };
    std::vector<Capture> captures_;
    bool drawEveryFrame_ = true;
    // What the last frame drawn held, so a frame where nothing changed is not drawn again.
    std::vector<UiQuad> quads_;
    UiBatch uiBatch_;
    std::optional<std::uint64_t> uiKey_, frameKey_;
    std::chrono::steady_clock::time_point lastDrawn_;
    bool drew_ = false;
};

}  // namespace zv

#pragma once
// The OpenGL 3.3 renderer. It knows nothing of the engine's nodes: each frame it takes plain
// draw data (matrices, materials, handles). A frame is: clear, then each camera's draw list in
// camera depth order, then the UI overlay. Meshes and textures live behind handles and are
// shared between draws.
//
// Draw order inside a camera: the video background, opaque meshes, transparent meshes (far
// to near), sprites (by sorting order, then far to near), particles.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/render/Bitmap.h"
#include "platform/render/CameraMath.h"
#include "platform/render/MeshData.h"
#include "platform/render/Model.h"
#include "platform/render/Particles.h"
#include "platform/render/RenderHandles.h"
#include "platform/render/UiBatch.h"

namespace zv {

class Window;

enum class BlendMode { Opaque, Alpha, Additive };

struct Material {
    glm::vec4 color{1.0f};
    TextureHandle mainTexture;  // none: white
    glm::vec4 uvScaleOffset{1, 1, 0, 0};
    bool lit = true;
    BlendMode blend = BlendMode::Opaque;
    bool doubleSided = false;
};

struct MeshDraw {
    MeshHandle mesh;
    glm::mat4 world{1.0f};
    Material material;
    std::uint32_t id = 0;  // the id pass: its flat colour 0xRRGGBB; 0 leaves it out
};

// A textured quad in world space, centred on its transform, in the local XY plane facing -z.
struct SpriteDraw {
    TextureHandle texture;
    glm::mat4 world{1.0f};
    glm::vec2 size{1.0f};
    glm::vec4 uv{0, 0, 1, 1};
    glm::vec4 tint{1.0f};
    int sortingOrder = 0;  // higher is drawn later, on top of lower
    BlendMode blend = BlendMode::Alpha;
};

struct ParticleDraw {
    const ParticleSystem* system = nullptr;  // positions are in world space
    TextureHandle texture;                   // none: soft round dots
    BlendMode blend = BlendMode::Additive;
};

// The camera picture behind everything, stretched to cover the viewport with its aspect kept
// (the overflow is cropped).
struct BackgroundPicture {
    TextureHandle texture;
    bool mirrorX = false;
};

// The key light and what goes with it: a fill from the other side of the view (the key
// mirrored about the view axis), a rim on the edges facing away from the camera and a
// highlight of the key, each a strength (0: none).
struct DirectionalLight {
    glm::vec3 direction{0.3f, -1.0f, 0.5f};  // the way the key light travels
    glm::vec3 color{1.0f};
    float intensity = 0.8f;
    glm::vec3 ambient{0.45f};
    float fill = 0.0f;
    float rim = 0.0f;
    float specular = 0.0f;
};

struct CameraPass {
    glm::mat4 view{1.0f};  // ViewFromCameraWorld of the camera's node
    glm::mat4 projection{1.0f};
    // When set, the projection is built from it at draw time with the aspect of its viewport
    // on the current target (so window resizes need nothing), and its viewport replaces ours.
    std::optional<PerspectiveCamera> perspective;
    glm::vec4 viewport{0, 0, 1, 1};  // normalised, origin bottom-left
    bool clearColor = true;
    bool clearDepth = true;
    glm::vec4 clearColorValue{0.0f, 0.0f, 0.0f, 1.0f};
    int depth = 0;  // lower renders first
    DirectionalLight light;
    std::optional<BackgroundPicture> background;
    std::vector<MeshDraw> meshes;
    std::vector<SpriteDraw> sprites;
    std::vector<ParticleDraw> particles;
};

struct FrameDesc {
    glm::vec4 clearColor{0.0f, 0.0f, 0.0f, 1.0f};  // the whole target, before any camera
    std::vector<CameraPass> cameras;
    const UiBatch* ui = nullptr;
    // The id pass, for measuring what is seen: only the opaque meshes with an id, each in its
    // id's flat colour, depth-tested, on black; no picture, sprites, particles or UI.
    bool idPass = false;
};

// The id a pixel of an id pass shows (0: none).
inline std::uint32_t IdOfPixel(glm::u8vec4 p) {
    return (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
}

enum class PixelFormat { Rgba8, Rgb8, Bgr8, Bgra8, Alpha8 };

struct TextureOptions {
    bool smooth = true;   // linear filtering
    bool repeat = false;  // wrap, else clamp to edge
    bool mipmaps = false;
};

// A CPU alpha bitmap with a dirty region, as the text module's glyph atlas pages are.
struct AlphaBitmapView {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;  // width * height, row 0 first
    bool dirty = true;
    glm::ivec4 dirtyRect{0, 0, 0, 0};  // x0, y0, x1, y1 (exclusive)
};

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int meshes = 0;
    int textures = 0;
};

// Handles of a model uploaded to the GPU, laid out like its ModelData.
struct GpuModel {
    struct Primitive {
        MeshHandle mesh;
        Material material;
    };
    std::vector<std::vector<Primitive>> meshes;  // per ModelData mesh
    std::vector<TextureHandle> textures;         // per ModelData image
};

class Renderer {
  public:
    struct Options {
        // Draw into our own framebuffer and copy it to the window on Present. Chosen
        // automatically when the window's framebuffer cannot be read back.
        bool offscreen = false;
    };

    // Needs the window's GL context current. Null with the reason in error on failure.
    static std::unique_ptr<Renderer> Create(Window& window, std::string* error = nullptr);
    static std::unique_ptr<Renderer> Create(Window& window, const Options& options,
                                            std::string* error = nullptr);
    // Frees its GL objects, so it goes before the window (with the context current).
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    MeshHandle CreateMesh(const MeshData& data);
    bool UpdateMesh(MeshHandle mesh, const MeshData& data);
    void DestroyMesh(MeshHandle mesh);
    Bounds MeshBounds(MeshHandle mesh) const;

    TextureHandle CreateTexture(const Bitmap& image, const TextureOptions& options = {});
    TextureHandle CreateTexture(int width, int height, PixelFormat format, const uint8_t* pixels,
                                const TextureOptions& options = {});
    // Empty handle (and a warning) when the file cannot be read.
    TextureHandle LoadTexture(const std::string& path, const TextureOptions& options = {});
    // Replaces the contents; the size may change (camera frames, BGR from OpenCV).
    bool UpdateTexture(TextureHandle texture, int width, int height, PixelFormat format,
                       const uint8_t* pixels);
    // Uploads a glyph atlas page: whole when new or resized, else only the dirty region.
    // Returns the texture (created on first use) to keep for the next call.
    TextureHandle SyncAlphaTexture(TextureHandle texture, const AlphaBitmapView& bitmap);
    void DestroyTexture(TextureHandle texture);
    glm::ivec2 TextureSize(TextureHandle texture) const;

    GpuModel UploadModel(const ModelData& model);

    // Draws a frame into the target (the window, or the offscreen framebuffer).
    void Render(const FrameDesc& frame);
    // Shows the frame on the window.
    void Present();
    // Waits until the GPU has finished the frame (for timing).
    void Finish();
    // Call after Present: waits until at most `frames` presented frames are still being drawn.
    void LimitFramesInFlight(int frames);

    // The last rendered frame, RGBA8, top row first. When drawing straight to the window,
    // call it before Present (a swap leaves the back buffer undefined).
    Bitmap Capture();
    // The last frame as PNG, or JPG for a ".jpg"/".jpeg" path.
    bool CaptureToFile(const std::string& path, int jpgQuality = 90,
                       FileAccess access = FileAccess::Shared);
    // The frame into a texture (for a preview), reusing `into` when given.
    TextureHandle CaptureToTexture(TextureHandle into = {});

    glm::ivec2 TargetSize() const;
    bool UsesOffscreen() const;
    const RenderStats& Stats() const;
    // Frames drawn since the renderer was made (Render calls).
    std::int64_t FramesRendered() const;

  private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv

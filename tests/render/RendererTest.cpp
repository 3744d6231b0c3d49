/*
 * Draws small scenes with the real renderer in headless windows and compares captured pixels with
 * positions and colours derived from the camera mathematics. The windows and renderers are shared
 * by the whole parameterised suite; before a test runs, SetUp picks the pair for its target, makes
 * that context current and uploads two basic meshes. Most tests fill a camera pass, render it and
 * capture the result at once. Separate tests at the end cover window events, key mapping and the
 * threads of the software rasteriser, using windows of their own where they need one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/base/Log.h"
#include "platform/render/CameraMath.h"
#include "platform/render/GlyphOutline.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace zv {
namespace {

// Deliberately small, and 4:3: the aspect enters both the projection and the background cropping
// figures below.
constexpr int kW = 160, kH = 120;

// The numeric value also goes into temporary file names, so the same test on different targets
// writes different files.
enum class Target { Window, Offscreen, OpenGlEs };

// Headless windows made once for the whole suite (making a context is the slow part): a GL 3.3
// one with a renderer drawing to the window's framebuffer and one drawing to its own (the
// fallback where the first cannot be read back), and an OpenGL ES 3.0 one, which takes the
// browser's code path (GLSL ES, no BGR uploads, no swizzles). Every test runs on all three.
class RendererTest : public ::testing::TestWithParam<Target> {
  protected:
    static void SetUpTestSuite() {
        WindowOptions opts;
        opts.width = kW;
        opts.height = kH;
        opts.headless = true;
        opts.vsync = false;
        std::string error;
        // The suite owns these objects through raw static pointers, hence release();
        // TearDownTestSuite deletes them.
        window_ = Window::Create(opts, &error).release();
        if (window_) {
            direct_ = Renderer::Create(*window_, &error).release();
            // The extra option makes this renderer draw to a framebuffer of its own, although it
            // shares the window and context with direct_.
            if (direct_) offscreen_ = Renderer::Create(*window_, {true}, &error).release();
        }
        if (!offscreen_) setupError_ = error;
        // The same options are reused, so the ES window differs from the first only in the kind of
        // context.
        opts.openGlEs = true;
        esWindow_ = Window::Create(opts, &error).release();
        if (esWindow_) es_ = Renderer::Create(*esWindow_, &error).release();
        if (!es_) esError_ = error;
    }
    static void TearDownTestSuite() {
        // GL objects can be deleted only while their context is current, and the second window has
        // taken over since. Renderers go before the window that owns their context.
        if (window_) window_->MakeCurrent();
        delete direct_;
        delete offscreen_;
        delete window_;
        // On a repeated run SetUpTestSuite assigns these only if the window could be made, so
        // stale pointers must not remain.
        direct_ = offscreen_ = nullptr;
        window_ = nullptr;
        if (esWindow_) esWindow_->MakeCurrent();
        delete es_;
        delete esWindow_;
        es_ = nullptr;
        esWindow_ = nullptr;
    }
    void SetUp() override {
        const bool es = GetParam() == Target::OpenGlEs;
        renderer_ = es ? es_ : GetParam() == Target::Offscreen ? offscreen_ : direct_;
        win_ = es ? esWindow_ : window_;
        // Two contexts live on this thread and GL calls go to the current one, so it has to be
        // chosen before any mesh is created.
        if (win_) win_->MakeCurrent();
        ASSERT_NE(renderer_, nullptr)
            << "Headless OpenGL is not available (" << (es ? esError_ : setupError_)
            << "). The tests need SDL2's offscreen driver with Mesa's EGL and llvmpipe: run "
               "scripts/install-deps.sh.";
        // Made anew for the test, because a handle is meaningful only to the renderer that issued
        // it.
        box_ = renderer_->CreateMesh(MakeBox());
        quad_ = renderer_->CreateMesh(MakeQuad());
    }
    void TearDown() override {
        // gtest runs TearDown even when the ASSERT in SetUp has failed, and renderer_ is null
        // then.
        if (!renderer_) return;
        renderer_->DestroyMesh(box_);
        renderer_->DestroyMesh(quad_);
    }

    // A camera at the origin looking along +z with x right and y up. glm's quaternion constructor
    // takes w first, so (1, 0, 0, 0) is no rotation. At z = 5 the view reaches about 2.89 above
    // and below the centre, which helps when placing objects.
    static CameraPass Camera(const glm::vec4& clear = {0, 0, 0, 1}) {
        CameraPass cam;
        cam.view = ViewMatrix({0, 0, 0}, glm::quat(1, 0, 0, 0));
        // The cast makes this a float division; in integers 160 / 120 would be 1.
        cam.projection = PerspectiveProjection(60.0f, static_cast<float>(kW) / kH, 0.1f, 100.0f);
        cam.clearColorValue = clear;
        return cam;
    }
    static MeshDraw Draw(MeshHandle mesh, const glm::vec3& pos, const glm::vec4& color,
                         float scale = 1.0f) {
        MeshDraw d;
        d.mesh = mesh;
        // The scale is applied first, so the mesh grows around its own centre and pos stays where
        // it was asked for.
        d.world = glm::scale(glm::translate(glm::mat4(1.0f), pos), glm::vec3(scale));
        d.material.color = color;
        // Unlit, so that the given colour reaches the pixel unchanged and can be compared by
        // number.
        d.material.lit = false;
        return d;
    }
    static Bitmap RenderOne(const CameraPass& cam, const UiBatch* ui = nullptr) {
        FrameDesc f;
        f.cameras = {cam};
        // The batch is only pointed to, so it has to outlive the Render call below.
        f.ui = ui;
        renderer_->Render(f);
        // Read straight after rendering, with no Present in between: the contents of a window's
        // back buffer are undefined after a swap.
        return renderer_->Capture();
    }
    // Screen pixel (top-left origin) of a world point seen by Camera().
    static glm::ivec2 PixelOf(const glm::vec3& world) {
        // Valid only for pictures taken with Camera() over the full kW x kH area; a test with
        // another size or projection must call WorldToScreen itself.
        const CameraPass cam = Camera();
        glm::vec3 s;
        EXPECT_TRUE(WorldToScreen(cam.projection * cam.view, {0, 0, kW, kH}, {kW, kH}, world, s));
        return {static_cast<int>(s.x), static_cast<int>(s.y)};
    }

    static Window* window_;
    static Window* esWindow_;
    static Renderer* direct_;
    static Renderer* offscreen_;
    static Renderer* es_;
    // Static because the static RenderOne uses it, but set again in SetUp for the target under
    // test.
    static Renderer* renderer_;
    static std::string setupError_, esError_;
    Window* win_ = nullptr;  // the window of this test's renderer
    MeshHandle box_, quad_;
};

Window* RendererTest::window_ = nullptr;
Window* RendererTest::esWindow_ = nullptr;
Renderer* RendererTest::es_ = nullptr;
std::string RendererTest::esError_;
Renderer* RendererTest::direct_ = nullptr;
Renderer* RendererTest::offscreen_ = nullptr;
Renderer* RendererTest::renderer_ = nullptr;
std::string RendererTest::setupError_;

// A macro, so that a failure is reported at the line of the calling test. The picture argument is
// evaluated once, which means RenderOne(cam) can be passed directly without drawing three times. A
// difference of 3 per channel is accepted; alpha is not compared.
#define EXPECT_PIXEL(img, x, y, er, eg, eb)                        \
    do {                                                           \
        const glm::u8vec4 px_ = (img).At((x), (y));                \
        EXPECT_NEAR(px_.r, (er), 3) << "at " << (x) << "," << (y); \
        EXPECT_NEAR(px_.g, (eg), 3) << "at " << (x) << "," << (y); \
        EXPECT_NEAR(px_.b, (eb), 3) << "at " << (x) << "," << (y); \
    } while (0)

TEST_P(RendererTest, BoxesLandWhereTheCameraConventionsSay) {
    CameraPass cam = Camera({0, 0, 0.2f, 1});
    cam.meshes = {Draw(box_, {0, 0, 5}, {1, 0, 0, 1}), Draw(box_, {2, 1, 5}, {0, 1, 0, 1}, 0.5f)};
    const Bitmap img = RenderOne(cam);
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    EXPECT_PIXEL(img, kW / 2, kH / 2, 255, 0, 0);
    // The corner shows the clear colour: 0.2 x 255 = 51.
    EXPECT_PIXEL(img, 2, 2, 0, 0, 51);
    // The green box is right of and above the centre: top-left origin, y down.
    const glm::ivec2 g = PixelOf({2, 1, 5});
    // Worked through, the point lands near (121, 39): half the width is 80, plus 80 x 2 x 1.299 /
    // 5, and half the height is 60, less 60 x 1.732 / 5.
    EXPECT_GT(g.x, kW / 2);
    EXPECT_LT(g.y, kH / 2);
    EXPECT_PIXEL(img, g.x, g.y, 0, 255, 0);
    EXPECT_EQ(renderer_->Stats().drawCalls, 2);
    // Two boxes of 12 triangles, one draw call per box.
    EXPECT_EQ(renderer_->Stats().triangles, 24);
}

TEST_P(RendererTest, DepthDecidesOverlapsAndTransparencyBlends) {
    CameraPass cam = Camera();
    // The far blue box is listed last, yet the near red one stays in front.
    cam.meshes = {Draw(box_, {0, 0, 4}, {1, 0, 0, 1}), Draw(box_, {0, 0, 8}, {0, 0, 1, 1}, 3.0f)};
    Bitmap img = RenderOne(cam);
    EXPECT_PIXEL(img, kW / 2, kH / 2, 255, 0, 0);
    const glm::ivec2 side = PixelOf({1.3f, 0, 8});  // beside the red box: blue
    EXPECT_PIXEL(img, side.x, side.y, 0, 0, 255);

    // A half-transparent white quad in front of the blue box blends with it.
    MeshDraw glass = Draw(quad_, {0, 0, 3}, {1, 1, 1, 0.5f}, 10.0f);
    glass.material.blend = BlendMode::Alpha;
    // The glass is listed first although it has to blend over the box, so blended meshes must be
    // drawn after opaque ones whatever the list order.
    cam.meshes = {glass, Draw(box_, {0, 0, 8}, {0, 0, 1, 1}, 3.0f)};
    img = RenderOne(cam);
    // Half white over blue: red and green become 0.5, about 128, while blue stays at 0.5 + 0.5 =
    // 1.
    EXPECT_PIXEL(img, kW / 2, kH / 2, 128, 128, 255);

    // Seen from behind, a single-sided quad is culled; a double-sided one is not.
    MeshDraw back = Draw(quad_, {0, 0, 3}, {1, 1, 0, 1}, 10.0f);
    // glm multiplies the rotation on the right, so the quad turns around its own centre and stays
    // at z = 3.
    back.world = glm::rotate(back.world, glm::radians(180.0f), glm::vec3(0, 1, 0));
    cam.meshes = {back};
    // Black is the clear colour, which shows that nothing was drawn.
    EXPECT_PIXEL(RenderOne(cam), kW / 2, kH / 2, 0, 0, 0);
    cam.meshes[0].material.doubleSided = true;
    EXPECT_PIXEL(RenderOne(cam), kW / 2, kH / 2, 255, 255, 0);
    // A mirroring scale still shows the front.
    MeshDraw mirrored = Draw(quad_, {0, 0, 3}, {0, 1, 1, 1}, 10.0f);
    // A negative scale reverses the winding on screen. Unless the renderer allows for that,
    // culling would remove the front here.
    mirrored.world = glm::scale(mirrored.world, glm::vec3(-1, 1, 1));
    cam.meshes = {mirrored};
    EXPECT_PIXEL(RenderOne(cam), kW / 2, kH / 2, 0, 255, 255);
}

TEST_P(RendererTest, LightingIsBrightestFacingTheLight) {
    CameraPass cam = Camera();
    MeshDraw lit = Draw(box_, {0, 0, 5}, {1, 1, 1, 1});
    lit.material.lit = true;
    cam.meshes = {lit};
    cam.light.direction = {0, 0, 1};  // travelling away from the camera onto the front face
    const int towards = RenderOne(cam).At(kW / 2, kH / 2).r;
    cam.light.direction = {0, 0, -1};
    const int away = RenderOne(cam).At(kW / 2, kH / 2).r;
    // The front face's normal points back at the camera, against the first light direction and
    // along the second. The checks ask for a clear gap and a minimum brightness, leaving the exact
    // shading free to change.
    EXPECT_GT(towards, away + 40);
    EXPECT_GT(away, 60);  // the shadow side stays friendly, not black
}

TEST_P(RendererTest, TexturesSampleWithTopLeftOrigin) {
    // 2x2: red, green / blue, white; nearest filtering keeps the quadrants crisp.
    const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const TextureHandle tex = renderer_->CreateTexture(2, 2, PixelFormat::Rgba8, px, {false});
    CameraPass cam = Camera();
    MeshDraw d = Draw(quad_, {0, 0, 2}, {1, 1, 1, 1}, 1.0f);
    d.material.mainTexture = tex;
    cam.meshes = {d};
    const Bitmap img = RenderOne(cam);
    // The quad spans -0.5 to 0.5, so points at 0.25 from the centre fall in the middle of the four
    // texels, away from their borders.
    const glm::ivec2 tl = PixelOf({-0.25f, 0.25f, 2}), tr = PixelOf({0.25f, 0.25f, 2});
    const glm::ivec2 bl = PixelOf({-0.25f, -0.25f, 2}), br = PixelOf({0.25f, -0.25f, 2});
    EXPECT_PIXEL(img, tl.x, tl.y, 255, 0, 0);
    EXPECT_PIXEL(img, tr.x, tr.y, 0, 255, 0);
    EXPECT_PIXEL(img, bl.x, bl.y, 0, 0, 255);
    EXPECT_PIXEL(img, br.x, br.y, 255, 255, 255);
    EXPECT_EQ(renderer_->TextureSize(tex), glm::ivec2(2, 2));

    // BGR camera frames update the same texture (and may change its size).
    const uint8_t bgr[] = {255, 0, 0};  // blue
    // The first byte is blue in this format; if the channels were taken in RGBA order the quad
    // would turn red. The handle stays the same although the size changes, so materials that refer
    // to it need no update.
    ASSERT_TRUE(renderer_->UpdateTexture(tex, 1, 1, PixelFormat::Bgr8, bgr));
    EXPECT_PIXEL(RenderOne(cam), kW / 2, kH / 2, 0, 0, 255);
    EXPECT_EQ(renderer_->TextureSize(tex), glm::ivec2(1, 1));
    renderer_->DestroyTexture(tex);
    // A destroyed handle reports size zero.
    EXPECT_EQ(renderer_->TextureSize(tex), glm::ivec2(0, 0));

    // From a picture file; a missing file gives no texture.
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("zv_render_tex_" + std::to_string(static_cast<int>(GetParam())) + ".png"))
            .string();
    ASSERT_TRUE(SaveImageFile(Bitmap::Filled(3, 2, {255, 0, 255, 255}), path));
    const TextureHandle file = renderer_->LoadTexture(path);
    // The pixels are already loaded, so the file can go. Its absence is also what the failing load
    // further down relies on.
    std::filesystem::remove(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(renderer_->TextureSize(file), glm::ivec2(3, 2));
    cam.meshes[0].material.mainTexture = file;
    EXPECT_PIXEL(RenderOne(cam), kW / 2, kH / 2, 255, 0, 255);
    renderer_->DestroyTexture(file);
    // The load below is meant to fail; its log output is muted so that it doesn't look like a real
    // error, then turned on again.
    Log::SetStderr(false);
    EXPECT_FALSE(renderer_->LoadTexture(path));
    Log::SetStderr(true);
}

TEST_P(RendererTest, SpritesFollowSortingOrderNotDistance) {
    CameraPass cam = Camera({0.2f, 0.2f, 0.2f, 1});
    SpriteDraw nearLow;
    nearLow.world = glm::translate(glm::mat4(1.0f), {0, 0, 3});
    nearLow.tint = {1, 0, 0, 1};
    nearLow.sortingOrder = 0;
    SpriteDraw farHigh = nearLow;
    farHigh.world = glm::translate(glm::mat4(1.0f), {0.3f, 0, 4});
    farHigh.tint = {0, 1, 0, 1};
    farHigh.sortingOrder = 5;
    cam.sprites = {farHigh, nearLow};
    Bitmap img = RenderOne(cam);
    // The green sprite is farther away yet wins through its higher order. That works only if
    // sprites are not hidden by the depth of sprites drawn before them.
    EXPECT_PIXEL(img, kW / 2 + 2, kH / 2, 0, 255, 0);
    // Same order: the farther one goes first, so the nearer covers it.
    cam.sprites[0].sortingOrder = 0;
    img = RenderOne(cam);
    EXPECT_PIXEL(img, kW / 2 + 2, kH / 2, 255, 0, 0);
    // Sprites are still hidden behind nearer meshes.
    cam.meshes = {Draw(box_, {0, 0, 2}, {0, 0, 1, 1}, 0.5f)};
    // The box's front face is at z = 1.75, before the sprites at 3 and 4, so sprites are still
    // tested against mesh depth.
    EXPECT_PIXEL(RenderOne(cam), kW / 2, kH / 2, 0, 0, 255);
}

TEST_P(RendererTest, UiQuadsArePlacedInTopLeftPixelsWithFillAndGlyphAlpha) {
    UiBatch ui({kW, kH});
    UiQuad bar;
    bar.rect = {10, 20, 100, 10};
    bar.color = {1, 1, 0, 1};
    // The bar runs from x = 10 to 110, so half filled it ends at 60; the checks at 58 and 62 sit
    // on either side.
    bar.fillAmount = 0.5f;
    ui.Add(bar);

    // An alpha bitmap (glyph atlas page): left half covered.
    std::vector<uint8_t> alpha(8 * 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) alpha[static_cast<size_t>(y * 8 + x)] = 255;
    AlphaBitmapView page{8, 8, alpha.data(), true, {0, 0, 8, 8}};
    // An empty handle asks for a new texture. Passing the existing one, as below, updates it in
    // place and gives the same handle back.
    TextureHandle atlas = renderer_->SyncAlphaTexture({}, page);
    ASSERT_TRUE(atlas);
    UiQuad glyph;
    // Eight texels are stretched over 40 pixels, 5 pixels each: x = 105 shows texel 1, which is
    // covered, and x = 135 shows texel 7, which is not.
    glyph.rect = {100, 80, 40, 20};
    glyph.texture = atlas;
    glyph.color = {0, 1, 1, 1};
    ui.Add(glyph);

    const Bitmap img = RenderOne(Camera(), &ui);
    EXPECT_PIXEL(img, 12, 22, 255, 255, 0);
    EXPECT_PIXEL(img, 58, 28, 255, 255, 0);
    EXPECT_PIXEL(img, 62, 25, 0, 0, 0);  // beyond the fill
    EXPECT_PIXEL(img, 12, 32, 0, 0, 0);  // below the bar
    EXPECT_PIXEL(img, 105, 90, 0, 255, 255);
    EXPECT_PIXEL(img, 135, 90, 0, 0, 0);

    // Only the dirty region is uploaded: pixels outside it keep the old contents.
    for (auto& a : alpha) a = 255;
    // The rectangle holds two corners, from x = 4 to 6, not a position and a size; a width of 6
    // would have reached texel 7. The whole array is now 255, so a full upload would show up at x
    // = 137.
    page.dirtyRect = {4, 0, 6, 8};
    ASSERT_EQ(renderer_->SyncAlphaTexture(atlas, page), atlas);
    const Bitmap after = RenderOne(Camera(), &ui);
    EXPECT_PIXEL(after, 125, 90, 0, 255, 255);  // texel 5 now covered
    EXPECT_PIXEL(after, 137, 90, 0, 0, 0);      // texel 7 was not in the dirty region
    renderer_->DestroyTexture(atlas);
}

TEST_P(RendererTest, VideoBackgroundIsBehindEverythingAndCamerasStackByDepth) {
    const uint8_t green[] = {0, 200, 0, 255};
    const TextureHandle video = renderer_->CreateTexture(1, 1, PixelFormat::Rgba8, green);
    CameraPass ar = Camera();
    ar.background = BackgroundPicture{video, false};
    ar.meshes = {Draw(box_, {0, 0, 5}, {1, 0, 0, 1})};
    // A second camera drawn later (higher depth) on the right half, not clearing colour.
    CameraPass overlay = Camera();
    // The right half is 80 pixels wide and starts at x = 80, so this camera's centre falls at x =
    // 120, which is kW * 3 / 4.
    overlay.viewport = {0.5f, 0, 0.5f, 1};
    overlay.depth = 1;
    // Clearing colour here would wipe the first camera's video from the right half of the picture.
    overlay.clearColor = false;
    overlay.meshes = {Draw(box_, {0, 0, 5}, {0, 0, 1, 1}, 0.5f)};
    FrameDesc f;
    f.cameras = {overlay, ar};  // listed out of order on purpose
    renderer_->Render(f);
    const Bitmap img = renderer_->Capture();
    EXPECT_PIXEL(img, kW / 2, kH / 2, 255, 0, 0);
    EXPECT_PIXEL(img, 3, 3, 0, 200, 0);
    EXPECT_PIXEL(img, kW - 3, 3, 0, 200, 0);  // overlay kept the colour under it
    EXPECT_PIXEL(img, kW * 3 / 4, kH / 2, 0, 0, 255);
    renderer_->DestroyTexture(video);

    // A wide picture (4:1) covers the 4:3 viewport by cropping its sides, keeping the centre:
    // red on the left of the screen, blue on the right; mirrored for a selfie view.
    const uint8_t wide[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // To cover a 4:3 view from a 4:1 picture, only a third of the width is used: texels 1.33 to
    // 2.67 of four. The left edge still shows red and the right edge blue. Stretching the picture
    // would give the same colours here, so these checks settle the sides and the mirroring, not
    // the crop.
    const TextureHandle frame = renderer_->CreateTexture(4, 1, PixelFormat::Rgba8, wide, {false});
    CameraPass plain = Camera();
    plain.background = BackgroundPicture{frame, false};
    Bitmap shot = RenderOne(plain);
    EXPECT_PIXEL(shot, 5, kH / 2, 255, 0, 0);
    EXPECT_PIXEL(shot, kW - 5, kH / 2, 0, 0, 255);
    plain.background->mirrorX = true;
    shot = RenderOne(plain);
    EXPECT_PIXEL(shot, 5, kH / 2, 0, 0, 255);
    renderer_->DestroyTexture(frame);
}

TEST_P(RendererTest, ParticlesDrawAsBillboards) {
    ParticleSettings s;
    s.rateOverTime = 0;
    s.bursts = {{0.0f, 20}};
    s.shape = EmitShape::Point;
    s.startSpeed = {0, 0};
    s.startSize = {1.0f, 1.0f};
    s.startColorA = s.startColorB = {1, 0.5f, 0, 1};
    s.localSpace = true;  // drawn through the emitter's transform
    ParticleSystem ps(s);
    ps.SetEmitterTransform(glm::translate(glm::mat4(1.0f), {0, 0, 4}));
    ps.Play();
    // The zero step lets the burst appear without ageing.
    ps.Step(0.0f);
    CameraPass cam = Camera();
    // The pass refers to the particle system by address, so ps must stay alive until the frame has
    // been drawn.
    cam.particles = {{&ps, {}, BlendMode::Additive}};
    const Bitmap img = RenderOne(cam);
    // Added together, 20 layers of 0.5 green go far beyond 1 and clamp to 255; blue is zero in all
    // of them.
    EXPECT_PIXEL(img, kW / 2, kH / 2, 255, 255, 0);  // 20 additive dots saturate
    EXPECT_PIXEL(img, 2, 2, 0, 0, 0);
}

TEST_P(RendererTest, CaptureRoundTripsThroughPngAndTexture) {
    CameraPass cam = Camera({0.1f, 0.3f, 0.5f, 1});
    cam.meshes = {Draw(box_, {1, 0, 5}, {1, 0.5f, 0, 1})};
    UiBatch ui({kW, kH});
    ui.AddRect({0, 0, 20, 10}, {1, 1, 1, 1});
    const Bitmap img = RenderOne(cam, &ui);
    EXPECT_PIXEL(img, 5, 5, 255, 255, 255);  // row 0 is the top
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("zv_render_capture_" + std::to_string(static_cast<int>(GetParam())) + ".png"))
            .string();
    ASSERT_TRUE(renderer_->CaptureToFile(path));
    const auto back = LoadImageFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(back.has_value());
    // Both captures read the same rendered frame and PNG loses nothing, so the bytes must be
    // identical.
    EXPECT_EQ(back->pixels, img.pixels);

    // The capture as a texture, shown full screen through the UI, gives the same picture.
    const TextureHandle shot = renderer_->CaptureToTexture();
    UiBatch full({kW, kH});
    UiQuad q;
    q.rect = {0, 0, kW, kH};
    q.texture = shot;
    full.Add(q);
    // Without a camera pass the frame consists of the UI alone.
    FrameDesc f;
    f.ui = &full;
    renderer_->Render(f);
    const Bitmap again = renderer_->Capture();
    // A capture stored upside down would put this white rectangle at the bottom of the screen.
    EXPECT_PIXEL(again, 5, 5, 255, 255, 255);
    // The clear colour again: 0.1, 0.3 and 0.5 of 255 round to 26, 77 and 128.
    EXPECT_PIXEL(again, kW - 3, kH - 3, 26, 77, 128);
    renderer_->DestroyTexture(shot);
}

TEST_P(RendererTest, ExtrudedNumeralAndModelsRender) {
    auto font = OutlineFont::Open(OutlineFont::DefaultNumeralFontPath());
    ASSERT_NE(font, nullptr);
    const MeshHandle one = renderer_->CreateMesh(MakeTextMesh(*font, U"1", {2.0f, 0.3f}));
    ASSERT_TRUE(one);
    // Bounds remain available from the handle after the upload; the z extent is the extrusion
    // depth.
    EXPECT_NEAR(renderer_->MeshBounds(one).Size().z, 0.3f, 1e-5f);
    CameraPass cam = Camera();
    cam.meshes = {Draw(one, {0, 0, 4}, {1, 1, 1, 1})};
    const Bitmap img = RenderOne(cam);
    // The stem of the "1" covers the centre; the far left is empty.
    EXPECT_PIXEL(img, kW / 2, kH / 2, 255, 255, 255);
    EXPECT_PIXEL(img, 5, kH / 2, 0, 0, 0);
    renderer_->DestroyMesh(one);

    // Invalid mesh data is refused, not uploaded.
    MeshData broken = MakeQuad();
    // Three indices are added so that the count still makes whole triangles; only 99, beyond the
    // quad's four vertices, is invalid.
    broken.indices.push_back(99);
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    Log::SetStderr(false);
    EXPECT_FALSE(renderer_->CreateMesh(broken));
    Log::SetStderr(true);

    ModelData model;
    ModelMesh mesh;
    // The 0 is the primitive's index into the model's materials, and that material in turn points
    // at image 0. UploadModel has to follow both links.
    mesh.primitives.push_back({MakeBox(), 0});
    model.meshes.push_back(mesh);
    model.materials.push_back({"m", {0, 1, 0, 1}, 0, false, false, true});
    model.images.push_back(Bitmap::Filled(1, 1, {255, 255, 255, 255}));
    const GpuModel gpu = renderer_->UploadModel(model);
    ASSERT_EQ(gpu.meshes.size(), 1u);
    ASSERT_EQ(gpu.meshes[0].size(), 1u);
    EXPECT_TRUE(gpu.meshes[0][0].material.mainTexture);
    MeshDraw d;
    d.mesh = gpu.meshes[0][0].mesh;
    d.material = gpu.meshes[0][0].material;
    d.world = glm::translate(glm::mat4(1.0f), {0, 0, 5});
    cam.meshes = {d};
    // The white texture leaves the base colour as it is, so the box is pure green.
    EXPECT_PIXEL(RenderOne(cam), kW / 2, kH / 2, 0, 255, 0);
    // The uploaded meshes and textures are released here one by one by the caller.
    renderer_->DestroyMesh(d.mesh);
    renderer_->DestroyTexture(gpu.textures[0]);
}

TEST_P(RendererTest, FollowsTheWindowSizeAndPresents) {
    EXPECT_EQ(renderer_->UsesOffscreen(), GetParam() == Target::Offscreen);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(win_->GlVersion().rfind("OpenGL ES", 0) == 0, GetParam() == Target::OpenGlEs)
        << win_->GlVersion();
    std::vector<WindowEvent> events;
    // Takes away events left from creating the window or from earlier tests, so that the resize is
    // seen on its own.
    win_->PollEvents(events);
    events.clear();
    win_->SetSize(200, 100);
    win_->PollEvents(events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, WindowEventType::Resized);
    EXPECT_EQ(events.back().size, glm::ivec2(200, 100));
    // The projection follows the new aspect when the pass carries its camera settings.
    CameraPass cam = Camera();
    // Camera() carries a fixed 4:3 projection, while the window is now 2:1. With these settings
    // present the renderer has to work out the projection anew: the green box belongs at about x =
    // 152, and the old projection would put it near 178.
    cam.perspective = PerspectiveCamera{60.0f, 0.1f, 100.0f, {0, 0, 1, 1}};
    cam.meshes = {Draw(box_, {0, 0, 5}, {1, 0, 0, 1}), Draw(box_, {3, 0, 5}, {0, 1, 0, 1}, 0.5f)};
    const Bitmap img = RenderOne(cam);
    glm::vec3 green;
    ASSERT_TRUE(WorldToScreen(PerspectiveProjection(60.0f, 2.0f, 0.1f, 100.0f) * cam.view,
                              {0, 0, 200, 100}, {200, 100}, {3, 0, 5}, green));
    // The window is shared with the tests that follow, so its size is restored, and the resulting
    // events taken, before the picture is checked.
    win_->SetSize(kW, kH);
    win_->PollEvents(events);
    EXPECT_EQ(img.width, 200);
    EXPECT_EQ(img.height, 100);
    EXPECT_PIXEL(img, 100, 50, 255, 0, 0);
    EXPECT_PIXEL(img, static_cast<int>(green.x), static_cast<int>(green.y), 0, 255, 0);
    renderer_->Present();
    EXPECT_TRUE(win_->IsHeadless());
    EXPECT_EQ(win_->VideoDriver(), "offscreen");
}

std::unique_ptr<Window> SmallHeadlessWindow(std::string& error) {
    WindowOptions opts;
    opts.width = kW;
    opts.height = kH;
    opts.headless = true;
    return Window::Create(opts, &error);
}

TEST(WindowEvents, SdlEventsArriveAsPlainEvents) {
    std::string error;
    auto window = SmallHeadlessWindow(error);
    ASSERT_NE(window, nullptr) << "Headless SDL video is not available: " << error;
    std::vector<WindowEvent> events;
    // Window creation may queue events of its own; they are dropped so that the count below refers
    // only to the pushed ones.
    window->PollEvents(events);
    events.clear();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.repeat = 1;
    SDL_PushEvent(&e);
    // SDL_Event is a union and SDL_PushEvent copies it, so one variable is enough, but it is
    // cleared so that fields of the previous event do not leak into the next.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 30;
    e.button.y = 40;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;  // a touch's synthetic mouse twin is dropped
    e.button.which = SDL_TOUCH_MOUSEID;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = -2.0f;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_FINGERDOWN;
    // SDL gives touch positions as fractions of the window; the result is expected in pixels, so
    // 0.5 and 0.25 become 80 and 30.
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    window->PollEvents(events);
    // Six events were pushed and the touch's mouse twin is dropped, leaving five in their original
    // order. The ASSERT protects the indexing below.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, WindowEventType::KeyDown);
    EXPECT_EQ(events[0].key, WindowKey::Escape);
    EXPECT_TRUE(events[0].repeat);
    EXPECT_EQ(events[1].type, WindowEventType::MouseDown);
    EXPECT_EQ(events[1].button, MouseButton::Right);
    EXPECT_EQ(events[1].position, glm::vec2(30, 40));
    EXPECT_EQ(events[2].type, WindowEventType::MouseWheel);
    EXPECT_EQ(events[2].wheel.y, -2.0f);
    EXPECT_EQ(events[3].type, WindowEventType::TouchDown);
    EXPECT_EQ(events[3].finger, 7);
    EXPECT_EQ(events[3].position, glm::vec2(kW * 0.5f, kH * 0.25f));
    EXPECT_EQ(events[4].type, WindowEventType::Quit);
}

// gtest accepts only letters, digits and underscores in these names, and they must differ between
// parameters.
std::string TargetName(const ::testing::TestParamInfo<Target>& p) {
    return p.param == Target::OpenGlEs    ? "OpenGlEs"
           : p.param == Target::Offscreen ? "Offscreen"
                                          : "Window";
}
INSTANTIATE_TEST_SUITE_P(Targets, RendererTest,
                         ::testing::Values(Target::Window, Target::Offscreen, Target::OpenGlEs),
                         TargetName);

// Mesa's software rasteriser frees a completed fence while the thread that completed it may
// still write to it (see Window::PrepareProcess): it must draw without threads of its own.
TEST(WindowThreads, TheSoftwareRasteriserStartsNoThreads) {
    std::string error;
    auto window = SmallHeadlessWindow(error);
    ASSERT_NE(window, nullptr) << "Headless SDL video is not available: " << error;
    // Other drivers may well run threads of their own, so the check applies only to llvmpipe.
    if (window->GlRenderer().find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "not Mesa's llvmpipe: " << window->GlRenderer();
    auto renderer = Renderer::Create(*window, &error);
    ASSERT_NE(renderer, nullptr) << error;
    // Several frames with a limit of two in flight make the renderer go through its waiting path,
    // and Finish then completes the remaining work before the threads are listed.
    for (int i = 0; i < 4; ++i) {
        FrameDesc f;
        f.clearColor = {0.1f * static_cast<float>(i), 0, 0, 1};
        renderer->Render(f);
        renderer->Present();
        renderer->LimitFramesInFlight(2);
    }
    renderer->Finish();
    std::vector<std::string> rasterisers;
    // On Linux this directory has one entry per thread of the process, and the comm file in it
    // holds the thread's name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("llvmpipe", 0) == 0) rasterisers.push_back(name);
    }
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(rasterisers.empty())
        << rasterisers.size() << " threads such as " << rasterisers.front();
}

TEST(WindowKeys, SdlKeycodesMapToOurKeys) {
    struct Case {
        int32_t sdl;
        WindowKey key;
    };
    // Printable keys use their character code. SDL builds the codes of other keys from a scancode
    // with bit 30 set, which is why those values start with 0x4. A code outside the table has to
    // give Unknown.
    const Case cases[] = {
        {'a', WindowKey::A},           {'z', WindowKey::Z},          {'0', WindowKey::Num0},
        {'9', WindowKey::Num9},        {27, WindowKey::Escape},      {13, WindowKey::Enter},
        {' ', WindowKey::Space},       {0x4000003A, WindowKey::F1},  {0x40000050, WindowKey::Left},
        {0x4000010E, WindowKey::Back}, {0x12345, WindowKey::Unknown}};
    for (const auto& c : cases) EXPECT_EQ(KeyFromSdl(c.sdl), c.key) << KeyName(c.key);
    EXPECT_STREQ(KeyName(WindowKey::Back), "Back");
    EXPECT_STREQ(KeyName(WindowKey::Num7), "7");
}

}  // namespace
}  // namespace zv

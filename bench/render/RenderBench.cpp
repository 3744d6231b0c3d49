// Frame cost of a busy AR scene at 1280x720 headless (Mesa llvmpipe), and the CPU pieces the
// renderer builds from: numeral meshes, particles and the UI batch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/base/Log.h"
#include "platform/render/CameraMath.h"
#include "platform/render/GlyphOutline.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace zv {
namespace {

// The frame points at the particles and the UI batch of this same object, so a Scene must stay at
// one address; moving the unique_ptr that owns it is fine. The renderer is declared after the
// window and is therefore destroyed before it.
struct Scene {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::vector<MeshHandle> meshes;
    TextureHandle video, texture;
    ParticleSystem particles;
    UiBatch ui;
    FrameDesc frame;
};

// Builds the scene once and hands the same one to every benchmark, so the size counts only in the
// first successful call. On failure it returns null and stores nothing, and the next call tries
// again.
Scene* BuildScene(int width, int height) {
    static std::unique_ptr<Scene> scene;
    if (scene) return scene.get();
    auto s = std::make_unique<Scene>();
    WindowOptions opts;
    opts.width = width;
    opts.height = height;
    opts.headless = true;
    opts.vsync = false;
    s->window = Window::Create(opts);
    if (!s->window) return nullptr;
    s->renderer = Renderer::Create(*s->window);
    if (!s->renderer) return nullptr;
    Renderer& r = *s->renderer;
    auto font = OutlineFont::Open(OutlineFont::DefaultNumeralFontPath());
    s->meshes = {r.CreateMesh(MakeBox()), r.CreateMesh(MakeSphere()), r.CreateMesh(MakeCylinder()),
                 r.CreateMesh(MakeCone())};
    // Without the font there are four meshes instead of five, which changes the mix that the
    // modulo below deals out.
    if (font) s->meshes.push_back(r.CreateMesh(MakeTextMesh(*font, U"8")));
    s->texture = r.CreateTexture(Bitmap::Filled(256, 256, {200, 180, 90, 255}), {true, true, true});
    std::vector<uint8_t> bgr(640 * 480 * 3, 90);
    s->video = r.CreateTexture(640, 480, PixelFormat::Bgr8, bgr.data());

    CameraPass cam;
    cam.view = LookAtView({0, 6, -10}, {0, 0, 0});
    cam.projection = PerspectiveProjection(60.0f, static_cast<float>(width) / height, 0.1f, 100.0f);
    cam.background = BackgroundPicture{s->video, false};
    // A grid of 20 columns and 10 rows centred on the origin. For i = 47, x is 7 - 9.5 = -2.5 and
    // z is 2 - 4.5 = -2.5, and the spacing of 0.8 puts the mesh at (-2, 0, -2).
    for (int i = 0; i < 200; ++i) {
        MeshDraw d;
        d.mesh = s->meshes[static_cast<size_t>(i) % s->meshes.size()];
        const float x = static_cast<float>(i % 20) - 9.5f, z = static_cast<float>(i / 20) - 4.5f;
        d.world =
            glm::scale(glm::translate(glm::mat4(1.0f), {x * 0.8f, 0, z * 0.8f}), glm::vec3(0.5f));
        d.material.color = {0.3f + 0.07f * static_cast<float>(i % 10), 0.6f, 0.9f, 1.0f};
        // Textured and plain, alpha and default blending alternate through the list, so
        // neighbouring draws differ in mesh and material.
        if (i % 3 == 0) d.material.mainTexture = s->texture;
        if (i % 10 == 0) d.material.blend = BlendMode::Alpha;
        cam.meshes.push_back(d);
    }
    for (int i = 0; i < 20; ++i) {
        SpriteDraw sp;
        sp.world = glm::translate(glm::mat4(1.0f), {static_cast<float>(i) * 0.4f - 4.0f, 2.0f, 0});
        sp.sortingOrder = i % 3;
        cam.sprites.push_back(sp);
    }
    ParticleSettings ps;
    ps.rateOverTime = 200.0f;
    ps.lifetime = {1.5f, 1.5f};
    ps.maxParticles = 300;
    s->particles = ParticleSystem(ps);
    s->particles.Play();
    // Two seconds of warm-up. At 200 particles a second living 1.5 s the system levels out at
    // about 300, which is also its limit. No benchmark steps it afterwards.
    for (int i = 0; i < 120; ++i) s->particles.Step(1.0f / 60.0f);
    cam.particles = {{&s->particles, {}, BlendMode::Additive}};
    s->frame.cameras = {cam};

    s->ui.Reset({width, height});
    for (int i = 0; i < 150; ++i) {
        UiQuad q;
        // Fifteen quads per row, ten rows. The last one starts at (1120, 540) and ends at (1190,
        // 590), so all lie inside 1280 x 720.
        q.rect = {static_cast<float>(i % 15) * 80.0f, static_cast<float>(i / 15) * 60.0f, 70, 50};
        q.color = {1, 1, 1, 0.8f};
        q.texture = i % 2 ? s->texture : TextureHandle{};
        q.fillAmount = 0.75f;
        s->ui.Add(q);
    }
    s->frame.ui = &s->ui;
    scene = std::move(s);
    return scene.get();
}

void BM_Frame200MeshesWithUi(benchmark::State& state) {
    Scene* s = BuildScene(1280, 720);
    // The benchmark is reported as skipped where no window or renderer can be made.
    if (!s) {
        state.SkipWithError("headless OpenGL is not available");
        return;
    }
    for (auto _ : state) {
        s->renderer->Render(s->frame);
        s->renderer->Finish();
    }
    state.counters["drawCalls"] = s->renderer->Stats().drawCalls;
    state.counters["triangles"] = s->renderer->Stats().triangles;
    // The library divides a rate counter by the elapsed time: 300 iterations in 2 s show as 150.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// llvmpipe rasterises on worker threads, whose work the main thread's CPU time would miss, hence
// real time.
BENCHMARK(BM_Frame200MeshesWithUi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame split up: meshes alone, then only the video background and UI.
void BM_FramePart(benchmark::State& state) {
    Scene* s = BuildScene(1280, 720);
    if (!s) {
        state.SkipWithError("headless OpenGL is not available");
        return;
    }
    // A copy, so clearing parts of it leaves the shared scene whole for the other benchmarks. Its
    // pointers still lead to the same UI batch and particles.
    FrameDesc f = s->frame;
    CameraPass& cam = f.cameras[0];
    if (state.range(0) == 0) {
        cam.background.reset();
        cam.sprites.clear();
        cam.particles.clear();
        f.ui = nullptr;
        state.SetLabel("200 meshes only");
    } else {
        cam.meshes.clear();
        cam.sprites.clear();
        cam.particles.clear();
        state.SetLabel("video background + 150 UI quads only");
    }
    for (auto _ : state) {
        s->renderer->Render(f);
        s->renderer->Finish();
    }
}
BENCHMARK(BM_FramePart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureFrame(benchmark::State& state) {
    Scene* s = BuildScene(1280, 720);
    if (!s) {
        state.SkipWithError("headless OpenGL is not available");
        return;
    }
    // Rendered once outside the loop, so only Capture is timed.
    s->renderer->Render(s->frame);
    for (auto _ : state) benchmark::DoNotOptimize(s->renderer->Capture());
}
BENCHMARK(BM_CaptureFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameUpload(benchmark::State& state) {
    Scene* s = BuildScene(1280, 720);
    if (!s) {
        state.SkipWithError("headless OpenGL is not available");
        return;
    }
    // Same size and format as the video texture made in BuildScene. The upload goes into the
    // shared scene, so frames rendered later show these pixels.
    std::vector<uint8_t> bgr(640 * 480 * 3, 120);
    for (auto _ : state) {
        s->renderer->UpdateTexture(s->video, 640, 480, PixelFormat::Bgr8, bgr.data());
        s->renderer->Finish();
    }
}
BENCHMARK(BM_VideoFrameUpload)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NumeralMesh(benchmark::State& state) {
    auto font = OutlineFont::Open(OutlineFont::DefaultNumeralFontPath());
    if (!font) {
        state.SkipWithError("DejaVu Sans Bold missing");
        return;
    }
    // The font is opened before the loop, so the timing covers only building the mesh.
    for (auto _ : state) benchmark::DoNotOptimize(MakeTextMesh(*font, U"8"));
}
BENCHMARK(BM_NumeralMesh)->Unit(benchmark::kMicrosecond);

void BM_ParticleStep1000(benchmark::State& state) {
    ParticleSettings ps;
    ps.rateOverTime = 1000.0f;
    ps.lifetime = {1.0f, 1.0f};
    ps.maxParticles = 1000;
    ps.gravity = {0, -9.8f, 0};
    ps.colorOverLife = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
    ParticleSystem p(ps);
    p.Play();
    // 1000 particles a second with a life of 1 s match the limit of 1000. Two seconds of steps go
    // past one lifetime, so the timed steps see births and deaths in balance.
    for (int i = 0; i < 120; ++i) p.Step(1.0f / 60.0f);
    for (auto _ : state) p.Step(1.0f / 60.0f);
    state.counters["particles"] = p.Count();
}
BENCHMARK(BM_ParticleStep1000)->Unit(benchmark::kMicrosecond);

void BM_UiBatch500Quads(benchmark::State& state) {
    UiBatch b;
    for (auto _ : state) {
        b.Reset({1280, 720});
        for (int i = 0; i < 500; ++i) {
            UiQuad q;
            q.rect = {static_cast<float>(i % 25) * 50.0f, static_cast<float>(i / 25) * 35.0f, 40,
                      30};
            // The grid reaches past the clip on purpose of coverage: columns from x = 1000 and
            // rows from y = 630 lie outside, and the row at y = 595 is cut at 600.
            q.clip = PixelRect{0, 0, 1000, 600};
            // The handles 1 to 5 change after every 100 quads. They name no real texture, since
            // the batch only builds vertices here and is not rendered.
            q.texture = TextureHandle{static_cast<uint32_t>(1 + i / 100)};
            b.Add(q);
        }
        benchmark::DoNotOptimize(b.Vertices().data());
    }
}
BENCHMARK(BM_UiBatch500Quads)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
    zv::Log::SetStderr(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

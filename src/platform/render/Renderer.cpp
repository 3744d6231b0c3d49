/*
 * Draws frame descriptions with OpenGL, on desktop, ES and WebGL contexts alike. Create builds the
 * two shader programs, chooses between the window's framebuffer and an offscreen one, and makes
 * the built-in white and dot textures. Render then clears the target and runs the cameras in depth
 * order, each drawing background, opaque meshes, transparent meshes, sprites and particles, before
 * the UI goes on top. Backgrounds, sprites and particles share one CPU quad batch that FlushQuads
 * uploads and empties. Create makes the window's context current, and later calls, the destructor
 * included, rely on it still being so.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>
#include <unordered_map>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/base/Log.h"
#include "platform/render/CameraMath.h"
#include "platform/render/GlApi.h"
#include "platform/render/Window.h"

namespace zv {

namespace {

// Serves lit, unlit and id drawing alike. uUvST holds the texture scale in xy and the offset in
// zw, and the world position goes along so that the fragment shader can find the view direction.
const char* kMeshVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uWorld;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uUvST;
out vec3 vNormal;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec4 world = uWorld * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    vWorld = world.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv * uUvST.xy + uUvST.zw;
    vColor = aColor;
}
)";

// Friendly light for children's content, as in a photo studio: a key light with a wrapped
// diffuse term so the shadow side never goes dark, a soft fill from the other side, a generous
// ambient, a small highlight from the key and a rim that lifts the edges off the background.
const char* kMeshFs = R"(in vec3 vNormal;
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uSwizzle;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uEye;
uniform vec3 uToLight;
uniform vec3 uToFill;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFillRimSpecular;
out vec4 fragColor;
void main() {
    if (uLit == 2) {  // the id pass: the flat colour, nothing else
        fragColor = uColor;
        return;
    }
    vec4 c = Sample(uTex, uSwizzle, vUv) * uColor * vColor;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 v = normalize(uEye - vWorld);
        float key = max(dot(n, uToLight) * 0.75 + 0.25, 0.0);
        float fill = max(dot(n, uToFill), 0.0) * uFillRimSpecular.x;
        vec3 albedo = c.rgb;
        c.rgb = albedo * min(uAmbient + uLightColor * key + vec3(fill), vec3(1.0));
        float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * uFillRimSpecular.y;
        float spec = pow(max(dot(n, normalize(uToLight + v)), 0.0), 40.0) * uFillRimSpecular.z;
        c.rgb = min(c.rgb + rim * (0.5 + 0.5 * albedo) + vec3(spec), vec3(1.0));
    }
    fragColor = c;
}
)";

// A single matrix is enough because the quads arrive already placed: in clip space for
// backgrounds, in world space for sprites and particles, and in pixels for the UI.
const char* kQuadVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = uMatrix * vec4(aPos, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)";

const char* kQuadFs = R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uSwizzle;
out vec4 fragColor;
void main() { fragColor = Sample(uTex, uSwizzle, vUv) * vColor; }
)";

// The fields match attribute locations 0 to 2 of the quad vertex shader. Init describes this
// layout to GL, so a change here needs the same change there.
struct QuadVertex {
    glm::vec3 position;
    glm::vec2 uv;
    glm::vec4 color;
};

// Interleaved form of MeshData, matching attribute locations 0 to 3 of the mesh vertex shader.
// UpdateMesh fills it and CreateMesh describes it to GL.
struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
    glm::vec4 color;
};

// The shaders are written once, for GLSL 3.30 core and GLSL ES 3.00 alike; the version line
// and precision come from the context found at start.
std::string ShaderPrelude(bool es) {
    // The version directive has to open the source, so this text is passed to GL ahead of
    // everything else. ES fragment shaders have no default float precision, hence the precision
    // lines there.
    return es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
              : "#version 330 core\n";
}

// WebGL has neither BGRA uploads nor texture swizzles: every picture is uploaded as it comes,
// and the fragment shaders read it through this (0: as stored, 1: red and blue swapped,
// 2: white with the single channel as alpha).
const char* kSampleFn = R"(vec4 Sample(sampler2D tex, int swizzle, vec2 uv) {
    vec4 t = texture(tex, uv);
    if (swizzle == 1) return t.bgra;
    if (swizzle == 2) return vec4(1.0, 1.0, 1.0, t.r);
    return t;
}
)";

// Returns 0 and fills log when compilation fails; the shader object is already deleted by then.
GLuint Compile(GLenum type, const std::string& prelude, const char* src, std::string& log) {
    GLuint s = glCreateShader(type);
    // GL joins the parts in this order. Sample has to come before the fragment source that calls
    // it, and vertex shaders get an empty string in its place.
    const char* parts[] = {prelude.c_str(), type == GL_FRAGMENT_SHADER ? kSampleFn : "", src};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetShaderInfoLog(s, sizeof(buf), nullptr, buf);
        log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns 0 with the reason in log if either stage or the linking fails, leaving no GL objects
// behind.
GLuint Link(const std::string& prelude, const char* vs, const char* fs, std::string& log) {
    GLuint v = Compile(GL_VERTEX_SHADER, prelude, vs, log);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, prelude, fs, log);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A deleted shader lives on while it is attached, so the program keeps both stages and takes
    // them with it when it is deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetProgramInfoLog(p, sizeof(buf), nullptr, buf);
        log = buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

bool ContextIsEs() {
    // ES contexts, WebGL included, begin their version string with "OpenGL ES", while desktop ones
    // begin with the number. The string is null without a current context, which counts as desktop
    // here.
    const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return v && std::strncmp(v, "OpenGL ES", 9) == 0;
}

// Colours are expected with straight, not premultiplied, alpha. Additive leaves the target's alpha
// as it was, while Alpha accumulates coverage: 0.5 drawn over 0.5 gives 0.75.
void SetBlend(BlendMode mode) {
    if (mode == BlendMode::Opaque) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    if (mode == BlendMode::Additive)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

struct GlFormat {
    GLenum internal;
    GLenum format;
    int swizzle;  // as the shaders' Sample()
};

// Formats with red and blue swapped share the storage of their plain counterparts and differ only
// in the swizzle, so the shader does the reordering.
GlFormat FormatOf(PixelFormat f) {
    switch (f) {
        case PixelFormat::Rgba8:
            return {GL_RGBA8, GL_RGBA, 0};
        case PixelFormat::Rgb8:
            return {GL_RGB8, GL_RGB, 0};
        case PixelFormat::Bgr8:
            return {GL_RGB8, GL_RGB, 1};
        case PixelFormat::Bgra8:
            return {GL_RGBA8, GL_RGBA, 1};
        case PixelFormat::Alpha8:
            return {GL_R8, GL_RED, 2};
    }
    return {GL_RGBA8, GL_RGBA, 0};
}

}  // namespace

// Holds the GL objects and the state shared between calls. The structs carry bare GL names, so
// copying one does not duplicate the resource and dropping one does not free it; DestroyMesh,
// DestroyTexture and Release do that.
struct Renderer::Impl {
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei indexCount = 0;
        Bounds bounds;
    };
    // A width and height of 0 mark a texture without storage yet, which makes the first
    // UpdateTexture allocate it.
    struct GpuTexture {
        GLuint tex = 0;
        int width = 0, height = 0;
        GLenum internal = GL_RGBA8;
        int swizzle = 0;
        TextureOptions options;
    };
    // Uniform locations, looked up once after linking.
    struct MeshUniforms {
        // Init fills these from a brace list by position, so the order here and there must stay
        // the same.
        GLint world, viewProj, normalMat, uvST, color, lit, tex, swizzle, eye, toLight, toFill,
            lightColor, ambient, fillRimSpecular;
    };
    struct QuadUniforms {
        GLint matrix, tex, swizzle;
    };

    Window* window = nullptr;
    bool offscreen = false;
    GLuint fbo = 0, fboColor = 0, fboDepth = 0;
    glm::ivec2 fboSize{0, 0};
    // Set by BindTarget and then used for the viewports, the UI projection and the size of
    // captures.
    glm::ivec2 targetSize{0, 0};

    GLuint meshProgram = 0, quadProgram = 0;
    MeshUniforms meshU{};
    QuadUniforms quadU{};
    GLuint quadVao = 0, quadVbo = 0, quadEbo = 0;
    // The UI overlay has buffers of its own, uploaded only when the batch changed.
    GLuint uiVao = 0, uiVbo = 0, uiEbo = 0;
    // Version of the batch now held in the UI buffers; DrawUi uploads again only when the incoming
    // one differs.
    std::uint64_t uiVersion = 0;
    // Quads waiting for the next FlushQuads. They share one texture and blend mode, so the batch
    // has to be flushed before either changes.
    std::vector<QuadVertex> quadVerts;
    std::vector<uint32_t> quadIndices;

    std::unordered_map<uint32_t, GpuMesh> meshes;
    std::unordered_map<uint32_t, GpuTexture> textures;
    // Ids count up from 1, which keeps 0 free for "none" and keeps a handle to a destroyed
    // resource from matching a newer one.
    uint32_t nextMesh = 1, nextTexture = 1;
    TextureHandle white, dot;
    RenderStats stats;
    std::int64_t framesRendered = 0;

    bool Init(std::string& error);
    void Release();
    bool EnsureFbo(glm::ivec2 size);
    void BindTarget();
    bool DefaultFramebufferReadable();

    // The pointer survives later insertions, since unordered_map does not move its elements, but
    // not the destruction of that texture.
    GpuTexture* Tex(TextureHandle h) {
        auto it = textures.find(h.id);
        return it == textures.end() ? nullptr : &it->second;
    }
    // The fallback is dereferenced without a check, so it must be a live texture. Callers pass
    // white or dot, which DestroyTexture refuses to delete.
    const GpuTexture& TexOr(TextureHandle h, TextureHandle fallback) {
        if (auto* t = Tex(h)) return *t;
        return *Tex(fallback);
    }
    void ApplySampling(const GpuTexture& t);

    void DrawCamera(const CameraPass& cam, bool idPass);
    void DrawBackground(const CameraPass& cam, const glm::ivec4& vp);
    void DrawMesh(const MeshDraw& d, bool idPass = false);
    void FlushQuads(const glm::mat4& matrix, const GpuTexture& texture, BlendMode blend);
    void UploadQuads();
    void UseQuadProgram(const glm::mat4& matrix);
    void DrawQuadRange(const GpuTexture& texture, uint32_t firstIndex, uint32_t count);
    void DrawUi(const UiBatch& ui);

    std::vector<GLsync> inFlight;  // fences of presented frames not yet known to be drawn
};

// On failure, whatever was created so far stays recorded in the members, and Release deletes it
// when Create drops the renderer.
bool Renderer::Impl::Init(std::string& error) {
    std::string log;
    const std::string prelude = ShaderPrelude(ContextIsEs());
    meshProgram = Link(prelude, kMeshVs, kMeshFs, log);
    if (!meshProgram) {
        error = "mesh shader: " + log;
        return false;
    }
    quadProgram = Link(prelude, kQuadVs, kQuadFs, log);
    if (!quadProgram) {
        error = "quad shader: " + log;
        return false;
    }
    auto mesh = [&](const char* name) { return glGetUniformLocation(meshProgram, name); };
    // A uniform that the GLSL compiler removed has location -1, and GL ignores writes to it, so no
    // lookup needs a check.
    meshU = {mesh("uWorld"),   mesh("uViewProj"),       mesh("uNormalMat"),
             mesh("uUvST"),    mesh("uColor"),          mesh("uLit"),
             mesh("uTex"),     mesh("uSwizzle"),        mesh("uEye"),
             mesh("uToLight"), mesh("uToFill"),         mesh("uLightColor"),
             mesh("uAmbient"), mesh("uFillRimSpecular")};
    quadU = {glGetUniformLocation(quadProgram, "uMatrix"),
             glGetUniformLocation(quadProgram, "uTex"),
             glGetUniformLocation(quadProgram, "uSwizzle")};
    // Both vertex arrays get the same layout, so the one quad program can draw from either.
    for (auto [vao, vbo, ebo] :
         {std::tuple{&quadVao, &quadVbo, &quadEbo}, std::tuple{&uiVao, &uiVbo, &uiEbo}}) {
        glGenVertexArrays(1, vao);
        glGenBuffers(1, vbo);
        glGenBuffers(1, ebo);
        // The vertex array must be bound first: it records the element buffer binding and, with
        // each attribute pointer, the array buffer bound at that moment.
        glBindVertexArray(*vao);
        glBindBuffer(GL_ARRAY_BUFFER, *vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *ebo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<void*>(offsetof(QuadVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<void*>(offsetof(QuadVertex, color)));
    }
    // Unbinding keeps later element buffer bindings from ending up in the last vertex array.
    glBindVertexArray(0);

    // Rows are tightly packed. An RGB picture 3 pixels wide has 9 bytes per row, where GL's
    // default alignment of 4 would step by 12 and skew it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFrontFace(GL_CW);  // our front faces are clockwise on screen
    glCullFace(GL_BACK);
    // Equal depth passes, so of two surfaces at the same depth the one drawn later shows.
    glDepthFunc(GL_LEQUAL);

    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(e) + " while setting up";
        return false;
    }
    return true;
}

// Also copes with a renderer whose setup stopped halfway, since names still 0 are skipped. The
// names are not reset, so it is meant to run once, from the destructor.
void Renderer::Impl::Release() {
    for (GLsync f : inFlight) glDeleteSync(f);
    inFlight.clear();
    for (auto& [id, m] : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    meshes.clear();
    for (auto& [id, t] : textures) glDeleteTextures(1, &t.tex);
    textures.clear();
    for (GLuint vao : {quadVao, uiVao})
        if (vao) glDeleteVertexArrays(1, &vao);
    for (GLuint b : {quadVbo, quadEbo, uiVbo, uiEbo})
        if (b) glDeleteBuffers(1, &b);
    if (meshProgram) glDeleteProgram(meshProgram);
    if (quadProgram) glDeleteProgram(quadProgram);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (fboColor) glDeleteRenderbuffers(1, &fboColor);
    if (fboDepth) glDeleteRenderbuffers(1, &fboDepth);
}

// Makes the offscreen target match the size. The GL names are created once, and a new size only
// replaces the storage behind them, losing the old picture. Returns false if the driver does not
// accept the combination.
bool Renderer::Impl::EnsureFbo(glm::ivec2 size) {
    if (fbo && fboSize == size) return true;
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &fboColor);
        glGenRenderbuffers(1, &fboDepth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, fboColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, fboDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fboColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              fboDepth);
    fboSize = size;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void Renderer::Impl::BindTarget() {
    glm::ivec2 size = window->DrawableSize();
    // A window without any area would otherwise ask for a framebuffer of size zero.
    size = glm::max(size, glm::ivec2(1));
    if (offscreen) {
        EnsureFbo(size);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Kept for later calls, so a capture uses the size that was rendered even if the window
    // changes in between.
    targetSize = size;
}

// Clears the window's framebuffer to a known colour and reads the middle pixel back. This
// overwrites its content, so it belongs in the setup, before the first frame.
bool Renderer::Impl::DefaultFramebufferReadable() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    const glm::ivec2 size = window->DrawableSize();
    // A window with no area cannot be probed and counts as unreadable, which sends Create to the
    // offscreen path.
    if (size.x <= 0 || size.y <= 0) return false;
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t px[4] = {0, 0, 0, 0};
    glReadPixels(size.x / 2, size.y / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153; a difference of up to 2 allows for rounding in
    // the framebuffer.
    auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    return glGetError() == GL_NO_ERROR && near(px[0], 51) && near(px[1], 102) && near(px[2], 153);
}

// Changes the texture currently bound to GL_TEXTURE_2D, so bind the one belonging to t first.
void Renderer::Impl::ApplySampling(const GpuTexture& t) {
    const GLint filter = t.options.smooth ? GL_LINEAR : GL_NEAREST;
    // Mipmap modes exist only for minification, so magnification always uses the plain filter.
    const GLint minFilter =
        t.options.mipmaps ? (t.options.smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                          : filter;
    const GLint wrap = t.options.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    if (impl_) impl_->Release();
}

std::unique_ptr<Renderer> Renderer::Create(Window& window, std::string* error) {
    return Create(window, Options{}, error);
}

std::unique_ptr<Renderer> Renderer::Create(Window& window, const Options& options,
                                           std::string* error) {
    // The result is owned from here on, so every early return below destroys it and releases what
    // Init had made.
    std::unique_ptr<Renderer> r(new Renderer());
    Impl& impl = *r->impl_;
    impl.window = &window;
    window.MakeCurrent();
    std::string reason;
    if (!impl.Init(reason)) {
        Log::Error("Renderer: " + reason);
        if (error) *error = reason;
        return nullptr;
    }
    impl.offscreen = options.offscreen;
    // The probe is skipped when offscreen drawing was requested anyway.
    if (!impl.offscreen && !impl.DefaultFramebufferReadable()) {
        Log::Info("Renderer: the window's framebuffer cannot be read back; drawing offscreen");
        impl.offscreen = true;
    }
    if (impl.offscreen && !impl.EnsureFbo(glm::max(window.DrawableSize(), glm::ivec2(1)))) {
        reason = "cannot create an offscreen framebuffer";
        Log::Error("Renderer: " + reason);
        if (error) *error = reason;
        return nullptr;
    }
    const uint8_t whitePx[4] = {255, 255, 255, 255};
    // Stands in wherever a texture is missing: sampling gives 1, so only the material, tint or
    // vertex colour shows.
    impl.white = r->CreateTexture(1, 1, PixelFormat::Rgba8, whitePx, {false, false, false});
    // A soft round dot for particles without a texture.
    constexpr int kDot = 32;
    std::vector<uint8_t> dot(kDot * kDot);
    for (int y = 0; y < kDot; ++y)
        for (int x = 0; x < kDot; ++x) {
            // Maps pixel centres to -1..1 across the dot: column 0 gives about -0.97 and column 16
            // about 0.03.
            const float dx = (static_cast<float>(x) + 0.5f) / kDot * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / kDot * 2.0f - 1.0f;
            const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            // Squaring the linear falloff softens the edge. Halfway out, a is 0.5 and the stored
            // value is 63.
            dot[static_cast<size_t>(y * kDot + x)] = static_cast<uint8_t>(a * a * 255.0f);
        }
    impl.dot = r->CreateTexture(kDot, kDot, PixelFormat::Alpha8, dot.data());
    // Sets targetSize before the first Render, so TargetSize and the viewports have a real size
    // from the start.
    impl.BindTarget();
    return r;
}

MeshHandle Renderer::CreateMesh(const MeshData& data) {
    Impl::GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, color)));
    glBindVertexArray(0);
    // The handle is registered before any data exists because UpdateMesh looks the mesh up by it.
    // If the data is rejected, the entry is removed again and a null handle comes back.
    const MeshHandle h{impl_->nextMesh++};
    impl_->meshes.emplace(h.id, m);
    if (!UpdateMesh(h, data)) {
        DestroyMesh(h);
        return {};
    }
    return h;
}

bool Renderer::UpdateMesh(MeshHandle mesh, const MeshData& data) {
    auto it = impl_->meshes.find(mesh.id);
    if (it == impl_->meshes.end()) return false;
    // Checked before any buffer is touched, so a rejected update leaves the previous geometry in
    // place.
    if (!data.IsValid()) {
        Log::Warning("Renderer: mesh data with mismatched attributes or indices out of range");
        return false;
    }
    std::vector<MeshVertex> verts(data.positions.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        verts[i].position = data.positions[i];
        verts[i].normal = data.normals[i];
        // Without UVs every vertex gets (0, 0), and without colours white, which leaves the
        // material colour unchanged. Normals have no such default.
        verts[i].uv = data.uvs.empty() ? glm::vec2(0.0f) : data.uvs[i];
        verts[i].color = data.colors.empty() ? glm::vec4(1.0f) : data.colors[i];
    }
    Impl::GpuMesh& m = it->second;
    // Binding the vertex array also brings back this mesh's element buffer, which the second
    // glBufferData below writes to.
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)),
                 verts.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    m.indexCount = static_cast<GLsizei>(data.indices.size());
    // Kept on the CPU side so that MeshBounds can answer without reading anything back from the
    // GPU.
    m.bounds = data.ComputeBounds();
    return true;
}

void Renderer::DestroyMesh(MeshHandle mesh) {
    auto it = impl_->meshes.find(mesh.id);
    if (it == impl_->meshes.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ebo);
    impl_->meshes.erase(it);
}

// An unknown or destroyed handle gives default Bounds rather than an error.
Bounds Renderer::MeshBounds(MeshHandle mesh) const {
    auto it = impl_->meshes.find(mesh.id);
    return it == impl_->meshes.end() ? Bounds{} : it->second.bounds;
}

TextureHandle Renderer::CreateTexture(const Bitmap& image, const TextureOptions& options) {
    if (image.Empty()) return {};
    return CreateTexture(image.width, image.height, PixelFormat::Rgba8, image.pixels.data(),
                         options);
}

TextureHandle Renderer::CreateTexture(int width, int height, PixelFormat format,
                                      const uint8_t* pixels, const TextureOptions& options) {
    if (width <= 0 || height <= 0) return {};
    Impl::GpuTexture t;
    t.options = options;
    glGenTextures(1, &t.tex);
    const TextureHandle h{impl_->nextTexture++};
    // The entry starts at size 0 by 0, so the UpdateTexture call that follows allocates storage.
    // With null pixels the storage is allocated but its content is undefined.
    impl_->textures.emplace(h.id, t);
    UpdateTexture(h, width, height, format, pixels);
    return h;
}

// Returns a null handle when the image cannot be loaded; drawing with that handle falls back to a
// built-in texture.
TextureHandle Renderer::LoadTexture(const std::string& path, const TextureOptions& options) {
    auto img = LoadImageFile(path);
    return img ? CreateTexture(*img, options) : TextureHandle{};
}

// Replaces the whole picture behind an existing handle, so materials holding the handle need no
// change.
bool Renderer::UpdateTexture(TextureHandle texture, int width, int height, PixelFormat format,
                             const uint8_t* pixels) {
    Impl::GpuTexture* t = impl_->Tex(texture);
    if (!t || width <= 0 || height <= 0) return false;
    const GlFormat f = FormatOf(format);
    glBindTexture(GL_TEXTURE_2D, t->tex);
    // Set even when the storage is reused: going from Rgb8 to Bgr8 keeps the internal format and
    // changes nothing but the swizzle.
    t->swizzle = f.swizzle;
    // New storage is needed only when the size or internal format changes; otherwise the pixels
    // are written into the existing storage.
    if (t->width != width || t->height != height || t->internal != f.internal) {
        t->internal = f.internal;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), width, height, 0, f.format,
                     GL_UNSIGNED_BYTE, pixels);
        t->width = width;
        t->height = height;
        // Sampling parameters belong to the texture object and persist, so updates of the same
        // size do not set them again.
        impl_->ApplySampling(*t);
    } else if (pixels) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, f.format, GL_UNSIGNED_BYTE, pixels);
    }
    // The smaller levels are computed from level 0, so they have to be rebuilt after it changes.
    if (t->options.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

// Brings a texture up to date with a single-channel bitmap, uploading as little as possible.
// Callers must keep the returned handle, which is new when the given one is unknown. The dirty
// flag is only read here; clearing it is up to the owner of the bitmap.
TextureHandle Renderer::SyncAlphaTexture(TextureHandle texture, const AlphaBitmapView& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0 || !bitmap.pixels) return texture;
    Impl::GpuTexture* t = impl_->Tex(texture);
    if (!t) return CreateTexture(bitmap.width, bitmap.height, PixelFormat::Alpha8, bitmap.pixels);
    if (t->width != bitmap.width || t->height != bitmap.height || t->internal != GL_R8) {
        UpdateTexture(texture, bitmap.width, bitmap.height, PixelFormat::Alpha8, bitmap.pixels);
        return texture;
    }
    if (!bitmap.dirty) return texture;
    // The rectangle holds left, top, right and bottom, with right and bottom exclusive. Clamping
    // keeps the upload inside the bitmap.
    const glm::ivec4 r =
        glm::clamp(bitmap.dirtyRect, glm::ivec4(0),
                   glm::ivec4(bitmap.width, bitmap.height, bitmap.width, bitmap.height));
    if (r.z <= r.x || r.w <= r.y) return texture;
    glBindTexture(GL_TEXTURE_2D, t->tex);
    // Lets GL step by full bitmap rows while it uploads only part of each. For a bitmap 512 wide
    // and the rectangle (10, 20, 30, 25), it sends 20 by 5 texels starting at byte 20 * 512 + 10 =
    // 10250.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, bitmap.width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.z - r.x, r.w - r.y, GL_RED, GL_UNSIGNED_BYTE,
                    bitmap.pixels + static_cast<size_t>(r.y) * static_cast<size_t>(bitmap.width) +
                        static_cast<size_t>(r.x));
    // Back to 0, meaning rows as long as the upload is wide, which the other uploads assume.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return texture;
}

void Renderer::DestroyTexture(TextureHandle texture) {
    // The built-in textures must outlive everything else because TexOr falls back to them without
    // a check.
    if (texture == impl_->white || texture == impl_->dot) return;
    auto it = impl_->textures.find(texture.id);
    if (it == impl_->textures.end()) return;
    glDeleteTextures(1, &it->second.tex);
    impl_->textures.erase(it);
}

glm::ivec2 Renderer::TextureSize(TextureHandle texture) const {
    const Impl::GpuTexture* t = impl_->Tex(texture);
    return t ? glm::ivec2(t->width, t->height) : glm::ivec2(0);
}

GpuModel Renderer::UploadModel(const ModelData& model) {
    GpuModel out;
    // An empty image still takes a slot, with a null handle, because materials refer to images by
    // position.
    for (const Bitmap& img : model.images)
        out.textures.push_back(img.Empty() ? TextureHandle{}
                                           : CreateTexture(img, {true, true, true}));
    for (const ModelMesh& mesh : model.meshes) {
        std::vector<GpuModel::Primitive> prims;
        for (const ModelPrimitive& p : mesh.primitives) {
            GpuModel::Primitive gp;
            gp.mesh = CreateMesh(p.mesh);
            // A primitive without a material keeps the defaults of its material struct.
            if (p.material >= 0) {
                const ModelMaterial& m = model.materials[static_cast<size_t>(p.material)];
                gp.material.color = m.baseColor;
                if (m.baseColorImage >= 0)
                    gp.material.mainTexture = out.textures[static_cast<size_t>(m.baseColorImage)];
                gp.material.lit = !m.unlit;
                // Only full blending is carried over; anything not marked as blended is drawn
                // opaque.
                gp.material.blend = m.alphaBlend ? BlendMode::Alpha : BlendMode::Opaque;
                gp.material.doubleSided = m.doubleSided;
            }
            prims.push_back(gp);
        }
        out.meshes.push_back(std::move(prims));
    }
    return out;
}

// Replacing the whole store each time lets the driver hand out fresh memory while the GPU still
// reads the previous batch. Leaves quadVao bound for the draw that follows.
void Renderer::Impl::UploadQuads() {
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVerts.size() * sizeof(QuadVertex)),
                 quadVerts.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadEbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(quadIndices.size() * sizeof(uint32_t)), quadIndices.data(),
                 GL_STREAM_DRAW);
}

// Both steps concern texture unit 0: the sampler reads from it, and DrawQuadRange binds its
// texture to whichever unit is active.
void Renderer::Impl::UseQuadProgram(const glm::mat4& matrix) {
    glUseProgram(quadProgram);
    glUniformMatrix4fv(quadU.matrix, 1, GL_FALSE, glm::value_ptr(matrix));
    glUniform1i(quadU.tex, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Draws from the vertex array that is bound and needs the quad program in use, so FlushQuads and
// DrawUi set up both first.
void Renderer::Impl::DrawQuadRange(const GpuTexture& texture, uint32_t firstIndex, uint32_t count) {
    glBindTexture(GL_TEXTURE_2D, texture.tex);
    glUniform1i(quadU.swizzle, texture.swizzle);
    // With a bound element buffer, the last argument is a byte offset: first index 6 means byte
    // 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(firstIndex) * sizeof(uint32_t)));
    ++stats.drawCalls;
    stats.triangles += static_cast<int>(count / 3);
}

// Sets only program, blending and buffers; depth and culling stay as the caller left them. An
// empty batch costs no draw call.
void Renderer::Impl::FlushQuads(const glm::mat4& matrix, const GpuTexture& texture,
                                BlendMode blend) {
    if (quadIndices.empty()) return;
    UseQuadProgram(matrix);
    SetBlend(blend);
    UploadQuads();
    DrawQuadRange(texture, 0, static_cast<uint32_t>(quadIndices.size()));
    // Clearing keeps the allocated capacity, so later batches seldom need to allocate.
    quadVerts.clear();
    quadIndices.clear();
}

namespace {

// uv holds left, top, right and bottom. The two triangles share the diagonal from top-left to
// bottom-right, so a quad costs four vertices and six indices.
void PushQuad(std::vector<QuadVertex>& verts, std::vector<uint32_t>& idx,
              const glm::vec3 corners[4], const glm::vec4& uv, const glm::vec4& color) {
    // corners: top-left, top-right, bottom-right, bottom-left
    const auto base = static_cast<uint32_t>(verts.size());
    verts.push_back({corners[0], {uv.x, uv.y}, color});
    verts.push_back({corners[1], {uv.z, uv.y}, color});
    verts.push_back({corners[2], {uv.z, uv.w}, color});
    verts.push_back({corners[3], {uv.x, uv.w}, color});
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

void Renderer::Impl::DrawBackground(const CameraPass& cam, const glm::ivec4& vp) {
    const GpuTexture* t = Tex(cam.background->texture);
    // An unknown texture or one without a size leaves the cleared background showing, and also
    // avoids dividing by zero below.
    if (!t || t->width <= 0 || vp.z <= 0 || vp.w <= 0) return;
    // Cover the viewport: crop the picture's overflow on one axis, centred.
    const float texAspect = static_cast<float>(t->width) / static_cast<float>(t->height);
    const float vpAspect = static_cast<float>(vp.z) / static_cast<float>(vp.w);
    glm::vec4 uv{0, 0, 1, 1};
    if (texAspect > vpAspect) {
        // For a 2:1 picture in a square viewport, keep is 0.5 and u runs from 0.25 to 0.75,
        // cutting a quarter off each side.
        const float keep = vpAspect / texAspect;
        uv.x = (1.0f - keep) * 0.5f;
        uv.z = uv.x + keep;
    } else {
        const float keep = texAspect / vpAspect;
        uv.y = (1.0f - keep) * 0.5f;
        uv.w = uv.y + keep;
    }
    if (cam.background->mirrorX) std::swap(uv.x, uv.z);
    const glm::vec3 corners[4] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    // Without depth test and depth writes, the picture covers the viewport yet cannot hide
    // anything drawn later. DrawCamera turns both on again for the meshes.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    PushQuad(quadVerts, quadIndices, corners, uv, glm::vec4(1.0f));
    // The corners are already in clip space, hence the identity matrix.
    FlushQuads(glm::mat4(1.0f), *t, BlendMode::Opaque);
}

// Expects DrawCamera to have the mesh program in use with the camera and light uniforms set.
// Unknown or empty meshes are skipped.
void Renderer::Impl::DrawMesh(const MeshDraw& d, bool idPass) {
    auto it = meshes.find(d.mesh.id);
    if (it == meshes.end() || it->second.indexCount == 0) return;
    const GpuMesh& m = it->second;
    const Material& mat = d.material;
    if (mat.doubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    SetBlend(mat.blend);
    // A mirroring scale turns the winding around; keep such objects right side out.
    const bool mirrored = glm::determinant(glm::mat3(d.world)) < 0.0f;
    glFrontFace(mirrored ? GL_CCW : GL_CW);
    glUniformMatrix4fv(meshU.world, 1, GL_FALSE, glm::value_ptr(d.world));
    // The inverse transpose keeps normals perpendicular under uneven scale. Stretching x by 2
    // turns the normal (1, 1, 0) into (0.5, 1, 0) and the tangent (1, -1, 0) into (2, -1, 0),
    // whose dot product is still 0.
    const glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(d.world));
    glUniformMatrix3fv(meshU.normalMat, 1, GL_FALSE, glm::value_ptr(normalMat));
    glUniform4fv(meshU.uvST, 1, glm::value_ptr(mat.uvScaleOffset));
    if (idPass) {
        // Spreads the low 24 bits of the id over red, green and blue: 0x010203 reads back as bytes
        // 1, 2, 3. Higher bits are lost, so ids must stay below 16777216.
        const glm::vec4 flat(static_cast<float>((d.id >> 16) & 0xff) / 255.0f,
                             static_cast<float>((d.id >> 8) & 0xff) / 255.0f,
                             static_cast<float>(d.id & 0xff) / 255.0f, 1.0f);
        glUniform4fv(meshU.color, 1, glm::value_ptr(flat));
        glUniform1i(meshU.lit, 2);
    } else {
        glUniform4fv(meshU.color, 1, glm::value_ptr(mat.color));
        glUniform1i(meshU.lit, mat.lit ? 1 : 0);
    }
    const GpuTexture& tex = TexOr(mat.mainTexture, white);
    glBindTexture(GL_TEXTURE_2D, tex.tex);
    glUniform1i(meshU.swizzle, tex.swizzle);
    glBindVertexArray(m.vao);
    glDrawElements(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.triangles += m.indexCount / 3;
}

// The order of the passes matters: opaque meshes lay down the depth that the later, blended passes
// are tested against without writing it themselves.
void Renderer::Impl::DrawCamera(const CameraPass& cam, bool idPass) {
    const glm::ivec4 vp =
        PixelViewport(cam.perspective ? cam.perspective->viewport : cam.viewport, targetSize);
    if (vp.z <= 0 || vp.w <= 0) return;
    glViewport(vp.x, vp.y, vp.z, vp.w);
    // glClear ignores the viewport, so without the scissor a camera covering part of the target
    // would wipe the rest too.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.z, vp.w);
    GLbitfield clear = 0;
    // In the id pass the colour is left alone, so ids drawn by earlier cameras survive and no
    // clear colour can be mistaken for an id.
    if (cam.clearColor && !idPass) {
        glClearColor(cam.clearColorValue.r, cam.clearColorValue.g, cam.clearColorValue.b,
                     cam.clearColorValue.a);
        clear |= GL_COLOR_BUFFER_BIT;
    }
    if (cam.clearDepth) clear |= GL_DEPTH_BUFFER_BIT;
    // The depth mask also governs glClear, so it has to be on before the depth is cleared.
    glDepthMask(GL_TRUE);
    if (clear) glClear(clear);

    if (cam.background && cam.background->texture && !idPass) DrawBackground(cam, vp);

    const glm::mat4 projection =
        cam.perspective ? PerspectiveProjection(*cam.perspective, targetSize) : cam.projection;
    const glm::mat4 viewProj = projection * cam.view;
    auto viewDepth = [&](const glm::mat4& world) {
        return (cam.view * world[3]).z;  // +z in front of the camera
    };

    // Pointers into the camera's list, which stays untouched while drawing. The id pass keeps
    // opaque meshes with a non-zero id, as 0 is what the black clear stands for.
    std::vector<const MeshDraw*> opaque, transparent;
    for (const auto& d : cam.meshes)
        if (!idPass)
            (d.material.blend == BlendMode::Opaque ? opaque : transparent).push_back(&d);
        else if (d.id != 0 && d.material.blend == BlendMode::Opaque)
            opaque.push_back(&d);
    // Blending needs the farthest first. Only the object's origin is compared, and the stable sort
    // keeps the submission order at equal depth.
    std::stable_sort(transparent.begin(), transparent.end(),
                     [&](const MeshDraw* a, const MeshDraw* b) {
                         return viewDepth(a->world) > viewDepth(b->world);
                     });

    glEnable(GL_DEPTH_TEST);
    glUseProgram(meshProgram);
    glUniformMatrix4fv(meshU.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1i(meshU.tex, 0);
    glActiveTexture(GL_TEXTURE0);
    // The direction is the way the light travels, so it is turned round to point at the light. It
    // must not be zero, as it is normalised.
    const glm::vec3 toLight = -glm::normalize(cam.light.direction);
    glUniform3fv(meshU.toLight, 1, glm::value_ptr(toLight));
    // The fill comes from the other side of the view: the key mirrored about the view axis.
    const glm::mat3 camToWorld = glm::transpose(glm::mat3(cam.view));
    const glm::vec3 keyInView = glm::mat3(cam.view) * toLight;
    // A key at (0.6, 0.8, 0) in view space puts the fill at (-0.6, 0.24, 0) before normalising:
    // the other side, and lower.
    const glm::vec3 toFill =
        glm::normalize(camToWorld * glm::vec3(-keyInView.x, 0.3f * keyInView.y, keyInView.z));
    glUniform3fv(meshU.toFill, 1, glm::value_ptr(toFill));
    // The last column of the inverse view matrix is the camera's position in the world.
    const glm::vec3 eye = glm::vec3(glm::inverse(cam.view)[3]);
    glUniform3fv(meshU.eye, 1, glm::value_ptr(eye));
    const glm::vec3 frs(cam.light.fill, cam.light.rim, cam.light.specular);
    glUniform3fv(meshU.fillRimSpecular, 1, glm::value_ptr(frs));
    const glm::vec3 lightColor = cam.light.color * cam.light.intensity;
    glUniform3fv(meshU.lightColor, 1, glm::value_ptr(lightColor));
    glUniform3fv(meshU.ambient, 1, glm::value_ptr(cam.light.ambient));
    glDepthMask(GL_TRUE);
    for (const MeshDraw* d : opaque) DrawMesh(*d, idPass);
    // Ids cannot be blended, so this pass ends after the opaque meshes and restores the winding
    // and scissor itself.
    if (idPass) {
        glFrontFace(GL_CW);
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // Transparent surfaces are still hidden by opaque ones, but must not hide each other, since a
    // written depth would cut away whatever is drawn behind them later.
    glDepthMask(GL_FALSE);
    for (const MeshDraw* d : transparent) DrawMesh(*d);
    // The last mesh may have been a mirrored one, so the usual winding is put back.
    glFrontFace(GL_CW);

    // Sprites: depth-tested against the meshes but not writing depth, so among sprites the
    // later one is on top.
    glDisable(GL_CULL_FACE);
    std::vector<const SpriteDraw*> sprites;
    for (const auto& s : cam.sprites) sprites.push_back(&s);
    std::stable_sort(sprites.begin(), sprites.end(), [&](const SpriteDraw* a, const SpriteDraw* b) {
        // The sorting order wins over distance; only sprites of equal order go from far to near.
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return viewDepth(a->world) > viewDepth(b->world);
    });
    const GpuTexture* batchTex = &TexOr({}, white);
    BlendMode batchBlend = BlendMode::Alpha;
    for (const SpriteDraw* s : sprites) {
        const GpuTexture* tex = &TexOr(s->texture, white);
        // Corners are already in world space, so neighbouring sprites with the same texture and
        // blend mode share one draw call whatever their transforms.
        if (!quadIndices.empty() && (tex->tex != batchTex->tex || s->blend != batchBlend))
            FlushQuads(viewProj, *batchTex, batchBlend);
        batchTex = tex;
        batchBlend = s->blend;
        const glm::vec2 h = s->size * 0.5f;
        const glm::vec3 corners[4] = {
            glm::vec3(s->world * glm::vec4(-h.x, h.y, 0, 1)),
            glm::vec3(s->world * glm::vec4(h.x, h.y, 0, 1)),
            glm::vec3(s->world * glm::vec4(h.x, -h.y, 0, 1)),
            glm::vec3(s->world * glm::vec4(-h.x, -h.y, 0, 1)),
        };
        PushQuad(quadVerts, quadIndices, corners, s->uv, s->tint);
    }
    // The loop flushes only on a change, so the last batch is still waiting here.
    FlushQuads(viewProj, *batchTex, batchBlend);

    // Particles: camera-facing billboards built from the view's right and up axes.
    const glm::vec3 right(cam.view[0][0], cam.view[1][0], cam.view[2][0]);
    const glm::vec3 up(cam.view[0][1], cam.view[1][1], cam.view[2][1]);
    for (const ParticleDraw& pd : cam.particles) {
        if (!pd.system || pd.system->Count() == 0) continue;
        struct Billboard {
            glm::vec3 position;
            float depth;
            const Particle* particle;
        };
        std::vector<Billboard> ps;
        ps.reserve(pd.system->Particles().size());
        // The pointers refer into the system's own vector, so it must not be stepped or cleared
        // while being drawn.
        for (const auto& p : pd.system->Particles()) {
            const glm::vec3 w = pd.system->WorldPosition(p);
            ps.push_back({w, (cam.view * glm::vec4(w, 1.0f)).z, &p});
        }
        // Additive results do not depend on the order, so that sort is spared.
        if (pd.blend == BlendMode::Alpha)
            std::sort(ps.begin(), ps.end(),
                      [](const Billboard& a, const Billboard& b) { return a.depth > b.depth; });
        for (const Billboard& b : ps) {
            const float half = b.particle->size * 0.5f;
            const glm::vec3 r = right * half, u = up * half;
            const glm::vec3 corners[4] = {b.position - r + u, b.position + r + u,
                                          b.position + r - u, b.position - r - u};
            PushQuad(quadVerts, quadIndices, corners, {0, 0, 1, 1}, b.particle->color);
        }
        // Each system gets a draw of its own, so its quads never mix with another's texture or
        // blend mode.
        FlushQuads(viewProj, TexOr(pd.texture, dot), pd.blend);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
}

// Covers the whole target, regardless of the camera viewports. Ranges are drawn in list order
// without depth, so later ones lie on top.
void Renderer::Impl::DrawUi(const UiBatch& ui) {
    if (ui.Empty()) return;
    glViewport(0, 0, targetSize.x, targetSize.y);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    // Pixels with the origin at the top-left, y down. The batch may have been laid out for
    // another size; it is mapped onto the target as a whole.
    const glm::vec2 size =
        glm::max(glm::vec2(ui.TargetSize().x > 0 ? ui.TargetSize() : targetSize), glm::vec2(1.0f));
    // Giving the height as bottom and 0 as top flips y: pixel (0, 0) lands at the top-left corner
    // of clip space.
    const glm::mat4 ortho = glm::ortho(0.0f, size.x, size.y, 0.0f, -1.0f, 1.0f);
    // One upload for the whole overlay, then a draw per texture range: re-uploading per
    // range costs the software driver a buffer allocation each time. An overlay that has not
    // changed is not uploaded again.
    UseQuadProgram(ortho);
    SetBlend(BlendMode::Alpha);
    glBindVertexArray(uiVao);
    if (ui.Version() != uiVersion) {
        std::vector<QuadVertex> verts;
        verts.reserve(ui.Vertices().size());
        for (const UiVertex& v : ui.Vertices())
            verts.push_back({glm::vec3(v.position, 0.0f), v.uv, v.color});
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(QuadVertex)),
                     verts.data(), GL_DYNAMIC_DRAW);
        // Goes to the UI's element buffer because uiVao is still bound from above.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(ui.Indices().size() * sizeof(uint32_t)),
                     ui.Indices().data(), GL_DYNAMIC_DRAW);
        uiVersion = ui.Version();
    }
    for (const UiDrawRange& range : ui.Ranges())
        DrawQuadRange(TexOr(range.texture, white), range.firstIndex, range.indexCount);
    glDepthMask(GL_TRUE);
}

// Draws into the target without showing it; Present does that. The counters start from zero for
// each call.
void Renderer::Render(const FrameDesc& frame) {
    Impl& d = *impl_;
    d.stats = {};
    ++d.framesRendered;
    d.BindTarget();
    glViewport(0, 0, d.targetSize.x, d.targetSize.y);
    // Scissor and depth mask both limit glClear, so they are reset to reach the whole target.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // Black reads back as id 0, meaning nothing was hit, so the frame's own clear colour is not
    // used in the id pass.
    const glm::vec4 clearColor = frame.idPass ? glm::vec4(0, 0, 0, 1) : frame.clearColor;
    glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    std::vector<const CameraPass*> cams;
    for (const auto& c : frame.cameras) cams.push_back(&c);
    // Lower depth is drawn first and so ends up underneath; equal depths keep the order of the
    // list.
    std::stable_sort(cams.begin(), cams.end(),
                     [](const CameraPass* a, const CameraPass* b) { return a->depth < b->depth; });
    for (const CameraPass* c : cams) d.DrawCamera(*c, frame.idPass);
    if (frame.ui && !frame.idPass) d.DrawUi(*frame.ui);
    glBindVertexArray(0);
    d.stats.meshes = static_cast<int>(d.meshes.size());
    d.stats.textures = static_cast<int>(d.textures.size());
    // Reads one pending error after drawing, so the message does not tell which call caused it.
    if (GLenum e = glGetError(); e != GL_NO_ERROR)
        Log::Warning("Renderer: OpenGL error " + std::to_string(e) + " in the frame");
}

// Offscreen frames are copied to the window first, scaled smoothly if its size has changed since
// rendering. The copy is subject to the scissor test, which DrawCamera leaves off.
void Renderer::Present() {
    Impl& d = *impl_;
    if (d.offscreen) {
        const glm::ivec2 win = d.window->DrawableSize();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, d.fboSize.x, d.fboSize.y, 0, 0, win.x, win.y, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    }
    d.window->Swap();
}

void Renderer::Finish() {
    glFinish();
}

// Adds a fence behind the commands issued so far, then drops fences from the front until at most
// `frames` remain. With 2, the third call waits until the first fence is reached. Values below 1
// count as 1.
void Renderer::LimitFramesInFlight(int frames) {
    Impl& d = *impl_;
    d.inFlight.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    // Fences are only polled (timeout 0): WebGL refuses a wait with a timeout, and a page that
    // blocks never lets the GPU finish. There the frames in flight are limited by the browser,
    // and a fence not yet reached is looked at again after the next frame.
#ifdef __EMSCRIPTEN__
    constexpr bool kMayBlock = false;
#else
    constexpr bool kMayBlock = true;
#endif
    while (static_cast<int>(d.inFlight.size()) > std::max(frames, 1)) {
        GLsync oldest = d.inFlight.front();
        // The flush bit sends pending commands to the GPU; without it the fence might never get
        // there and the loop would not end.
        const GLenum r = glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (r == GL_TIMEOUT_EXPIRED) {
            if (!kMayBlock) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        // Any result other than a timeout, a failed wait included, removes the fence, so an error
        // cannot keep the loop going.
        d.inFlight.erase(d.inFlight.begin());
        glDeleteSync(oldest);
    }
}

// Reads the current target back as RGBA and waits for the GPU to finish it. When drawing straight
// to the window, call it between Render and Present, because a swap leaves the back buffer
// undefined.
Bitmap Renderer::Capture() {
    Impl& d = *impl_;
    Bitmap img;
    if (d.targetSize.x <= 0 || d.targetSize.y <= 0) return img;
    glBindFramebuffer(GL_FRAMEBUFFER, d.offscreen ? d.fbo : 0);
    img.width = d.targetSize.x;
    img.height = d.targetSize.y;
    img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // GL rows start at the bottom; ours at the top.
    const size_t row = static_cast<size_t>(img.width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle. With 5 rows it swaps 0 with 4 and 1 with 3,
    // and row 2 stays.
    for (int y = 0; y < img.height / 2; ++y) {
        uint8_t* a = &img.pixels[static_cast<size_t>(y) * row];
        uint8_t* b = &img.pixels[static_cast<size_t>(img.height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return img;
}

bool Renderer::CaptureToFile(const std::string& path, int jpgQuality, FileAccess access) {
    return SaveImageFile(Capture(), path, jpgQuality, access);
}

// Reuses the given texture when it exists and otherwise creates one, so the returned handle must
// be kept. An empty capture returns the handle unchanged.
TextureHandle Renderer::CaptureToTexture(TextureHandle into) {
    const Bitmap img = Capture();
    if (img.Empty()) return into;
    if (impl_->Tex(into)) {
        UpdateTexture(into, img.width, img.height, PixelFormat::Rgba8, img.pixels.data());
        return into;
    }
    return CreateTexture(img);
}

glm::ivec2 Renderer::TargetSize() const {
    return impl_->targetSize;
}
bool Renderer::UsesOffscreen() const {
    return impl_->offscreen;
}
// Refers to the live counters, which the next Render resets; copy them to compare frames.
const RenderStats& Renderer::Stats() const {
    return impl_->stats;
}
// Counts calls to Render, id passes included, whether or not they were presented.
std::int64_t Renderer::FramesRendered() const {
    return impl_->framesRendered;
}

}  // namespace zv

/*
 * Loads a glTF file into the program's own model structures, mirroring x to move from its
 * right-handed frame to the left-handed one used here. LoadGltf has tinygltf parse the file, then
 * converts images, materials, meshes and nodes in that order, because each step checks its
 * references against lists already built. ConvertPrimitive gathers vertex data through ReadFloats
 * and ReadIndices and fills in what the file leaves out. The mirror touches vertices, triangle
 * winding and node transforms, and these must change together. Converted lists keep the file's
 * numbering, so an unusable image remains as an empty entry.
 */
#include "platform/render/Model.h"

#include <cstring>

#include <tiny_gltf.h>

#include "platform/base/Log.h"
#include "platform/base/Text.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace zv {

namespace {

// Reads an accessor as floats, `width` components per element (normalised integers are
// mapped to 0..1). Empty when the accessor is missing or of an unsupported type.
std::vector<float> ReadFloats(const tinygltf::Model& m, int accessorIndex, int width) {
    std::vector<float> out;
    // An attribute the primitive lacks arrives here as -1, so it reads as empty rather than as an
    // error.
    if (accessorIndex < 0 || accessorIndex >= static_cast<int>(m.accessors.size())) return out;
    const auto& acc = m.accessors[static_cast<size_t>(accessorIndex)];
    if (acc.bufferView < 0) return out;
    const int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(acc.type));
    if (comps < 1) return out;
    const auto& view = m.bufferViews[static_cast<size_t>(acc.bufferView)];
    const auto& buffer = m.buffers[static_cast<size_t>(view.buffer)];
    const int compSize =
        tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(acc.componentType));
    if (compSize <= 0) return out;
    // A byteStride of 0 means tightly packed elements, for example 12 bytes for three floats.
    const size_t stride = view.byteStride ? view.byteStride : static_cast<size_t>(comps * compSize);
    const size_t start = view.byteOffset + acc.byteOffset;
    // The last element needs only its own bytes, not a full stride: 3 elements of 12 bytes at
    // stride 16 take 44 bytes, not 48.
    if (acc.count > 0 && start + stride * (acc.count - 1) + static_cast<size_t>(comps * compSize) >
                             buffer.data.size())
        return out;
    // Components the file does not supply keep this fill. Four-wide reads start at 1, so an RGB
    // colour gets alpha 1; narrower reads start at 0.
    out.assign(acc.count * static_cast<size_t>(width), width == 4 ? 1.0f : 0.0f);
    for (size_t i = 0; i < acc.count; ++i) {
        const uint8_t* p = buffer.data.data() + start + stride * i;
        // Components beyond `width` are ignored, and so are those beyond what the accessor holds.
        for (int c = 0; c < comps && c < width; ++c) {
            float v = 0.0f;
            switch (acc.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT:
                    // Copied by bytes because the data need not be aligned for a float.
                    std::memcpy(&v, p + c * 4, 4);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    // Maps 0..255 to 0..1, so 51 becomes 0.2.
                    v = p[c] / 255.0f;
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t s;
                    std::memcpy(&s, p + c * 2, 2);
                    v = s / 65535.0f;
                    break;
                }
                default:
                    // Drops what was filled so far, so the caller sees the same empty result as
                    // for a missing accessor.
                    return {};
            }
            out[i * static_cast<size_t>(width) + static_cast<size_t>(c)] = v;
        }
    }
    return out;
}

// Widens 1, 2 or 4 byte indices to 32 bits. The result is empty when the accessor has no buffer
// view, has another component size or runs past its buffer. The values are not compared with the
// vertex count here; ConvertPrimitive does that through IsValid.
std::vector<uint32_t> ReadIndices(const tinygltf::Model& m, int accessorIndex) {
    std::vector<uint32_t> out;
    const auto& acc = m.accessors[static_cast<size_t>(accessorIndex)];
    if (acc.bufferView < 0) return out;
    const auto& view = m.bufferViews[static_cast<size_t>(acc.bufferView)];
    const auto& buffer = m.buffers[static_cast<size_t>(view.buffer)];
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(acc.componentType));
    if (size != 1 && size != 2 && size != 4) return out;
    const size_t stride = view.byteStride ? view.byteStride : static_cast<size_t>(size);
    const size_t start = view.byteOffset + acc.byteOffset;
    if (acc.count > 0 &&
        start + stride * (acc.count - 1) + static_cast<size_t>(size) > buffer.data.size())
        return out;
    out.resize(acc.count);
    for (size_t i = 0; i < acc.count; ++i) {
        const uint8_t* p = buffer.data.data() + start + stride * i;
        uint32_t v = 0;
        if (size == 1) v = p[0];
        if (size == 2) {
            uint16_t s;
            std::memcpy(&s, p, 2);
            v = s;
        }
        if (size == 4) std::memcpy(&v, p, 4);
        out[i] = v;
    }
    return out;
}

// Builds one mesh in the mirrored frame, or nothing when the primitive is not made of triangles,
// has no readable positions or has an index out of range. The order matters: winding is corrected
// before normals are derived from the faces, and validation comes last.
std::optional<ModelPrimitive> ConvertPrimitive(const tinygltf::Model& m,
                                               const tinygltf::Primitive& prim,
                                               const std::string& meshName) {
    // A mode of -1 means the file set none, and triangles are the glTF default.
    if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) {
        Log::Warning("glTF: mesh " + meshName + " has a non-triangle primitive, skipped");
        return std::nullopt;
    }
    auto attr = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
    };
    const std::vector<float> pos = ReadFloats(m, attr("POSITION"), 3);
    if (pos.empty()) return std::nullopt;
    // The vertex count that the other attributes must match. One of a different length is dropped
    // as a whole, so the arrays never disagree; dropped normals are rebuilt further down.
    const size_t n = pos.size() / 3;
    const std::vector<float> nrm = ReadFloats(m, attr("NORMAL"), 3);
    const std::vector<float> uv = ReadFloats(m, attr("TEXCOORD_0"), 2);
    const std::vector<float> col = ReadFloats(m, attr("COLOR_0"), 4);

    ModelPrimitive out;
    out.material = prim.material;
    MeshData& mesh = out.mesh;
    // Mirror x: glTF is right-handed with +z towards the viewer.
    for (size_t i = 0; i < n; ++i)
        mesh.positions.emplace_back(-pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]);
    if (nrm.size() == n * 3)
        for (size_t i = 0; i < n; ++i)
            mesh.normals.emplace_back(-nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]);
    if (uv.size() == n * 2)
        for (size_t i = 0; i < n; ++i) mesh.uvs.emplace_back(uv[i * 2], uv[i * 2 + 1]);
    if (col.size() == n * 4)
        for (size_t i = 0; i < n; ++i)
            mesh.colors.emplace_back(col[i * 4], col[i * 4 + 1], col[i * 4 + 2], col[i * 4 + 3]);
    if (prim.indices >= 0) {
        mesh.indices = ReadIndices(m, prim.indices);
    } else {
        // Without indices, each three vertices in a row form a triangle, so the list is simply 0,
        // 1, 2 and so on.
        mesh.indices.resize(n);
        for (size_t i = 0; i < n; ++i) mesh.indices[i] = static_cast<uint32_t>(i);
    }
    // Cuts an incomplete last triangle: 8 indices become 6. IsValid would otherwise refuse the
    // mesh.
    mesh.indices.resize(mesh.indices.size() / 3 * 3);
    // The mirror flips the sign of each triangle's cross product; swap two corners so it
    // points along the normal again.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    // Runs after the corner swap, so the cross products already point out of the front side.
    if (mesh.normals.size() != n) {
        // Flat-ish normals from the faces when the file has none.
        mesh.normals.assign(n, glm::vec3(0.0f));
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const auto a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
            // Indices have not been validated yet, so bad ones are passed over here and the mesh
            // is refused by the check below.
            if (a >= n || b >= n || c >= n) continue;
            // Left unnormalised on purpose of weighting: its length is twice the triangle's area,
            // so larger faces pull a shared vertex's normal further their way.
            const glm::vec3 f = glm::cross(mesh.positions[b] - mesh.positions[a],
                                           mesh.positions[c] - mesh.positions[a]);
            mesh.normals[a] += f;
            mesh.normals[b] += f;
            mesh.normals[c] += f;
        }
        // A vertex that no triangle uses, or whose faces cancel out, has a zero sum that cannot be
        // normalised, so it points up instead.
        for (auto& v : mesh.normals)
            v = glm::length(v) > 0.0f ? glm::normalize(v) : glm::vec3(0, 1, 0);
    }
    // The array sizes and the multiple of 3 are settled by now, so only an index out of range can
    // fail this.
    if (!mesh.IsValid()) {
        Log::Warning("glTF: mesh " + meshName + " has indices out of range, skipped");
        return std::nullopt;
    }
    return out;
}

// Expands an 8-bit image of 1 to 4 components to RGBA. Anything else, or a pixel buffer shorter
// than its dimensions call for, gives an empty Bitmap, which LoadGltf checks for before a material
// may use it.
Bitmap ConvertImage(const tinygltf::Image& src) {
    Bitmap img;
    if (src.width <= 0 || src.height <= 0 || src.image.empty() || src.bits != 8) return img;
    const int comps = src.component;
    const size_t count = static_cast<size_t>(src.width) * static_cast<size_t>(src.height);
    if (comps < 1 || comps > 4 || src.image.size() < count * static_cast<size_t>(comps)) return img;
    img.width = src.width;
    img.height = src.height;
    img.pixels.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &src.image[i * static_cast<size_t>(comps)];
        uint8_t* o = &img.pixels[i * 4];
        o[0] = p[0];
        // One and two components are grey, with alpha second: (80, 200) becomes (80, 80, 80, 200).
        // One and three components get alpha 255.
        o[1] = comps >= 3 ? p[1] : p[0];
        o[2] = comps >= 3 ? p[2] : p[0];
        o[3] = comps == 4 ? p[3] : (comps == 2 ? p[1] : 255);
    }
    return img;
}

}  // namespace

// Fails only when tinygltf cannot load the file; the reason is logged and also stored in `error`,
// which may be null. Images and primitives that cannot be converted are left empty or skipped, and
// the rest of the model still loads.
std::optional<ModelData> LoadGltf(const std::string& path, std::string* error) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string err, warn;
    // The extension is compared in lower case, so .GLB counts too; any other name is read as the
    // text form.
    const bool binary = EndsWith(ToLower(path), ".glb");
    const bool ok = binary ? loader.LoadBinaryFromFile(&m, &err, &warn, path)
                           : loader.LoadASCIIFromFile(&m, &err, &warn, path);
    if (!warn.empty()) Log::Warning("glTF: " + path + ": " + Trim(warn));
    if (!ok) {
        const std::string reason = "glTF: cannot load " + path + ": " + Trim(err);
        Log::Warning(reason);
        if (error) *error = reason;
        return std::nullopt;
    }

    ModelData out;
    for (const auto& img : m.images) out.images.push_back(ConvertImage(img));
    for (const auto& mat : m.materials) {
        ModelMaterial mm;
        mm.name = mat.name;
        const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4)
            mm.baseColor = glm::vec4(static_cast<float>(f[0]), static_cast<float>(f[1]),
                                     static_cast<float>(f[2]), static_cast<float>(f[3]));
        const int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
        // The reference takes two steps, from material to texture and from texture to image. If
        // either is out of range or the image came out empty, baseColorImage is left untouched.
        if (tex >= 0 && tex < static_cast<int>(m.textures.size())) {
            const int source = m.textures[static_cast<size_t>(tex)].source;
            if (source >= 0 && source < static_cast<int>(out.images.size()) &&
                !out.images[static_cast<size_t>(source)].Empty())
                mm.baseColorImage = source;
        }
        mm.alphaBlend = mat.alphaMode == "BLEND";
        mm.doubleSided = mat.doubleSided;
        mm.unlit = mat.extensions.count("KHR_materials_unlit") > 0;
        out.materials.push_back(mm);
    }
    for (const auto& mesh : m.meshes) {
        ModelMesh mm;
        mm.name = mesh.name;
        for (const auto& prim : mesh.primitives)
            if (auto p = ConvertPrimitive(m, prim, mesh.name)) {
                // A material index past the list becomes -1, the same value as a primitive without
                // a material.
                if (p->material >= static_cast<int>(out.materials.size())) p->material = -1;
                mm.primitives.push_back(std::move(*p));
            }
        // Added even when all its primitives were skipped, because nodes refer to meshes by
        // position in this list.
        out.meshes.push_back(std::move(mm));
    }
    for (const auto& node : m.nodes) {
        ModelNode nn;
        nn.name = node.name;
        nn.mesh = node.mesh < static_cast<int>(out.meshes.size()) ? node.mesh : -1;
        glm::vec3 t(0.0f), s(1.0f);
        glm::quat r(1.0f, 0.0f, 0.0f, 0.0f);
        // A node gives either a full matrix or separate parts; parts that are absent keep the
        // identity values above.
        if (node.matrix.size() == 16) {
            glm::dmat4 dm = glm::make_mat4(node.matrix.data());
            glm::vec3 skew;
            glm::vec4 persp;
            // Only scale, rotation and translation are carried on; skew and perspective are
            // dropped.
            glm::decompose(glm::mat4(dm), s, r, t, skew, persp);
        } else {
            if (node.translation.size() == 3)
                t = glm::vec3(static_cast<float>(node.translation[0]),
                              static_cast<float>(node.translation[1]),
                              static_cast<float>(node.translation[2]));
            // The file stores x, y, z, w, while this glm constructor takes w first.
            if (node.rotation.size() == 4)
                r = glm::quat(
                    static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                    static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
            if (node.scale.size() == 3)
                s = glm::vec3(static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                              static_cast<float>(node.scale[2]));
        }
        // Mirror x: a translation flips x, a rotation keeps its x axis part and flips y, z.
        nn.position = {-t.x, t.y, t.z};
        // A quarter turn about y, (0.707, 0, 0.707, 0) with w first, becomes (0.707, 0, -0.707,
        // 0), a turn the other way; one about x stays the same. Scale along the axes is unaffected
        // by the mirror.
        nn.rotation = glm::quat(r.w, r.x, -r.y, -r.z);
        nn.scale = s;
        nn.children = node.children;
        out.nodes.push_back(std::move(nn));
    }
    // A separate pass, because a child may come later in the list than its parent. Child indices
    // out of range are ignored.
    for (size_t i = 0; i < out.nodes.size(); ++i)
        for (int c : out.nodes[i].children)
            if (c >= 0 && c < static_cast<int>(out.nodes.size()))
                out.nodes[static_cast<size_t>(c)].parent = static_cast<int>(i);
    // Without a default scene the first is used. A file with no such scene gets every parentless
    // node as a root, which relies on the parent links set just above.
    const int scene = m.defaultScene >= 0 ? m.defaultScene : 0;
    if (scene < static_cast<int>(m.scenes.size())) {
        out.roots = m.scenes[static_cast<size_t>(scene)].nodes;
    } else {
        for (size_t i = 0; i < out.nodes.size(); ++i)
            if (out.nodes[i].parent < 0) out.roots.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace zv

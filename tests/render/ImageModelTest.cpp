/*
 * Writes pictures and a small glTF model to disk, loads them back through the image and model
 * loaders, and compares the results. Both test groups use the same fixture, which gives a test its
 * own temporary directory before the body runs and removes it afterwards. The model test depends
 * on WriteModel having put the JSON, the binary buffer and the texture side by side, because the
 * JSON refers to the other two by relative name. Its checks centre on one rule: loading mirrors x,
 * so positions, rotations and triangle winding must change together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/render/Bitmap.h"
#include "platform/render/Model.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // The running test's name is part of the path, which keeps the tests of one run out of
        // each other's files.
        dir_ = fs::temp_directory_path() /
               ("zv_render_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // gtest also calls this after a failed ASSERT has left the body early, so the files go away on
    // failure too.
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Makes 15 different pixels; the last, at (4, 2), is {200, 200, 7, 251}. The unequal sides expose
// swapped dimensions, and the varying alpha exposes a writer or reader that drops or premultiplies
// it.
Bitmap Checker() {
    Bitmap img = Bitmap::Filled(5, 3, {0, 0, 0, 255});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            img.Set(x, y,
                    {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100), 7,
                     static_cast<uint8_t>(255 - x)});
    return img;
}

using ImageFiles = TempDir;

TEST_F(ImageFiles, PngRoundTripIsExactAndJpgIsClose) {
    const Bitmap src = Checker();
    ASSERT_TRUE(SaveImageFile(src, Path("a.png")));
    const auto png = LoadImageFile(Path("a.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, 5);
    EXPECT_EQ(png->height, 3);
    // PNG is lossless, so all bytes must match, alpha included.
    EXPECT_EQ(png->pixels, src.pixels);

    // JPEG is lossy, so this uses one flat colour, reads a pixel in the middle and allows 6 steps
    // per channel. The upper-case extension has to be accepted as well.
    const Bitmap flat = Bitmap::Filled(16, 16, {200, 40, 90, 255});
    ASSERT_TRUE(SaveImageFile(flat, Path("b.JPG")));
    const auto jpg = LoadImageFile(Path("b.JPG"));
    ASSERT_TRUE(jpg.has_value());
    const auto c = jpg->At(8, 8);
    EXPECT_NEAR(c.r, 200, 6);
    EXPECT_NEAR(c.g, 40, 6);
    EXPECT_NEAR(c.b, 90, 6);

    EXPECT_FALSE(LoadImageFile(Path("missing.png")).has_value());
    EXPECT_FALSE(SaveImageFile(Bitmap{}, Path("empty.png")));
}

using GltfFiles = TempDir;

// A two-node model: a root with a child carrying one textured triangle.
void WriteModel(const std::string& dir) {
    // Nine floats take 36 bytes, which is where the index view starts; four 16-bit indices add 8,
    // giving the 44 bytes declared for the buffer. Change the arrays and the JSON numbers
    // together.
    const float pos[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t idx[] = {0, 1, 2, 0};  // padded to 4 bytes
    std::ofstream bin(dir + "/m.bin", std::ios::binary);
    bin.write(reinterpret_cast<const char*>(pos), sizeof(pos));
    bin.write(reinterpret_cast<const char*>(idx), sizeof(idx));
    bin.close();
    SaveImageFile(Bitmap::Filled(2, 2, {10, 20, 30, 255}), dir + "/t.png");
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns. The primitive lists no NORMAL attribute, which forces the loader to
    // compute normals.
    std::ofstream(dir + "/m.gltf") << R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [
    {"name": "Root", "children": [1], "translation": [1, 2, 3]},
    {"name": "Numeral", "mesh": 0, "rotation": [0, 0.7071068, 0, 0.7071068], "scale": [2, 2, 2]}
  ],
  "meshes": [{"name": "Tri", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1,
                                             "material": 0}]}],
  "materials": [{"name": "Red", "doubleSided": true, "alphaMode": "BLEND",
                 "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 0.5],
                                          "baseColorTexture": {"index": 0}}}],
  "textures": [{"source": 0}],
  "images": [{"uri": "t.png"}],
  "buffers": [{"uri": "m.bin", "byteLength": 44}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                  {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
     "min": [0, 0, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}
  ]
})";
}

TEST_F(GltfFiles, LoadsHierarchyMaterialsAndMirroredMesh) {
    WriteModel(dir_.string());
    std::string error;
    const auto model = LoadGltf(Path("m.gltf"), &error);
    ASSERT_TRUE(model.has_value()) << error;
    ASSERT_EQ(model->nodes.size(), 2u);
    EXPECT_EQ(model->roots, std::vector<int>{0});
    const ModelNode& root = model->nodes[0];
    const ModelNode& child = model->nodes[1];
    EXPECT_EQ(root.name, "Root");
    EXPECT_EQ(root.children, std::vector<int>{1});
    EXPECT_EQ(child.parent, 0);
    EXPECT_EQ(child.mesh, 0);
    EXPECT_EQ(root.position, glm::vec3(-1, 2, 3));  // x mirrored into our frame
    EXPECT_EQ(child.scale, glm::vec3(2));
    // +90 about y in glTF turns +z towards +x there, i.e. towards our -x: -90 here.
    const glm::vec3 fwd = child.rotation * glm::vec3(0, 0, 1);
    EXPECT_NEAR(fwd.x, -1.0f, 1e-5f);

    ASSERT_EQ(model->meshes.size(), 1u);
    ASSERT_EQ(model->meshes[0].primitives.size(), 1u);
    const MeshData& m = model->meshes[0].primitives[0].mesh;
    ASSERT_EQ(m.positions.size(), 3u);
    // Vertex 1 is stored as (1, 0, 0) and comes back with x negated, like the node translation.
    EXPECT_EQ(m.positions[1], glm::vec3(-1, 0, 0));
    ASSERT_EQ(m.TriangleCount(), 1u);
    // glTF's counter-clockwise front (towards +z there) stays the front: normals computed from
    // the faces point along +z, and the winding agrees with them.
    EXPECT_NEAR(m.normals[0].z, 1.0f, 1e-5f);
    // Mirroring x alone would turn the triangle over: (-1, 0, 0) x (0, 1, 0) points to -z. A
    // positive z therefore shows that the index order was reversed as well.
    const glm::vec3 n = glm::cross(m.positions[m.indices[1]] - m.positions[m.indices[0]],
                                   m.positions[m.indices[2]] - m.positions[m.indices[0]]);
    EXPECT_GT(n.z, 0.0f);

    ASSERT_EQ(model->materials.size(), 1u);
    const ModelMaterial& mat = model->materials[0];
    EXPECT_EQ(mat.baseColor, glm::vec4(1, 0, 0, 0.5f));
    EXPECT_TRUE(mat.alphaBlend);
    EXPECT_TRUE(mat.doubleSided);
    // The material names texture 0, whose source is image 0; the loaded material holds the image
    // index directly.
    ASSERT_EQ(mat.baseColorImage, 0);
    ASSERT_EQ(model->images.size(), 1u);
    EXPECT_EQ(model->images[0].At(1, 1), glm::u8vec4(10, 20, 30, 255));
}

TEST_F(GltfFiles, BrokenFilesGiveAReason) {
    std::ofstream(Path("bad.gltf")) << "{ not json";
    std::string error;
    EXPECT_FALSE(LoadGltf(Path("bad.gltf"), &error).has_value());
    // The message has to name the file that failed, so a caller can report it as it stands.
    EXPECT_NE(error.find("bad.gltf"), std::string::npos);
    EXPECT_FALSE(LoadGltf(Path("none.glb"), &error).has_value());
}

}  // namespace
}  // namespace zv

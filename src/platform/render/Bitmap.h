#pragma once
// RGBA8 pictures in memory, top row first, and their PNG/JPG files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/base/FileWrite.h"

namespace zv {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, row 0 is the top

    bool Empty() const { return width <= 0 || height <= 0; }
    glm::u8vec4 At(int x, int y) const;
    void Set(int x, int y, glm::u8vec4 c);
    static Bitmap Filled(int width, int height, glm::u8vec4 colour);
};

// PNG, JPG, BMP, TGA... as RGBA8. Empty on failure, with a warning in the log.
std::optional<Bitmap> LoadImageFile(const std::string& path);
std::optional<Bitmap> LoadImageMemory(const uint8_t* data, size_t size);
// PNG or JPG by the file's extension (".jpg"/".jpeg", else PNG). False on failure. A private
// file is written whole beside its place and renamed, owner-only.
bool SaveImageFile(const Bitmap& image, const std::string& path, int jpgQuality = 90,
                   FileAccess access = FileAccess::Shared);

}  // namespace zv

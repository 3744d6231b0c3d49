#pragma once
// GPU resources behind plain numbers, so draw lists stay copyable data; 0 means none.
#include <cstdint>

namespace zv {

struct TextureHandle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(TextureHandle, TextureHandle) = default;
};

struct MeshHandle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(MeshHandle, MeshHandle) = default;
};

}  // namespace zv

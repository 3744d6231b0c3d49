/*
 * Holds RGBA8 pictures and moves them to and from image files through the stb libraries. Loading
 * asks the decoder for four channels, copies the result into a vector and frees the decoder's
 * buffer. Saving encodes fully into memory before it touches the disk, then writes either
 * atomically or straight to the path, depending on the requested access.
 */
#include "platform/render/Bitmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace zv {

// Coordinates are not checked, so the caller must keep them inside the picture. At width 10, pixel
// (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
glm::u8vec4 Bitmap::At(int x, int y) const {
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

void Bitmap::Set(int x, int y, glm::u8vec4 c) {
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    pixels[i] = c.r;
    pixels[i + 1] = c.g;
    pixels[i + 2] = c.b;
    pixels[i + 3] = c.a;
}

Bitmap Bitmap::Filled(int width, int height, glm::u8vec4 colour) {
    Bitmap img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < img.pixels.size(); i += 4) std::memcpy(&img.pixels[i], &colour, 4);
    return img;
}

namespace {

// Takes ownership of data and frees it after copying. The buffer must hold four bytes per pixel;
// null, a failed decode, gives an empty result.
std::optional<Bitmap> FromStb(stbi_uc* data, int w, int h) {
    if (!data) return std::nullopt;
    Bitmap img;
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    return img;
}

}  // namespace

std::optional<Bitmap> LoadImageFile(const std::string& path) {
    int w = 0, h = 0, n = 0;
    // The last argument forces four channels; n receives the file's own channel count and is not
    // used.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    auto img = FromStb(data, w, h);
    if (!img) Log::Warning("Bitmap: cannot read " + path + " (" + stbi_failure_reason() + ")");
    return img;
}

std::optional<Bitmap> LoadImageMemory(const uint8_t* data, size_t size) {
    int w = 0, h = 0, n = 0;
    // The decoder takes an int length, so size must fit in one.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    auto img = FromStb(pixels, w, h);
    if (!img)
        Log::Warning(std::string("Bitmap: cannot decode picture (") + stbi_failure_reason() + ")");
    return img;
}

bool SaveImageFile(const Bitmap& image, const std::string& path, int jpgQuality,
                   FileAccess access) {
    if (image.Empty()) return false;
    const std::string lower = ToLower(path);
    std::string bytes;
    // The encoder calls this repeatedly with chunks. It captures nothing so that it converts to a
    // plain function pointer, and the target string arrives through the first argument.
    auto append = [](void* to, void* data, int size) {
        static_cast<std::string*>(to)->append(static_cast<const char*>(data),
                                              static_cast<std::size_t>(size));
    };
    int ok = 0;
    if (EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg"))
        ok = stbi_write_jpg_to_func(append, &bytes, image.width, image.height, 4,
                                    image.pixels.data(), jpgQuality);
    else
        ok = stbi_write_png_to_func(append, &bytes, image.width, image.height, 4,
                                    image.pixels.data(), image.width * 4);
    std::string why = "cannot encode";
    if (ok && access == FileAccess::Private) {
        ok = WriteFileAtomically(path, bytes, access, &why);
    } else if (ok) {
        // Truncation happens only after encoding succeeded, so a picture that cannot be encoded
        // leaves an existing file as it was.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ok = fd >= 0 && WriteFully(fd, bytes.data(), bytes.size());
        if (!ok) why = std::strerror(errno);
        // close can report a late write error. It counts only if all went well so far, which keeps
        // the first failure's reason.
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            ok = false;
            why = std::strerror(errno);
        }
    }
    if (!ok) Log::Warning("Bitmap: cannot write " + path + ": " + why);
    return ok != 0;
}

}  // namespace zv

/*
 * Turns the rendered frame into a file, an event or a gallery picture. The two capture calls only
 * hand a request to the display, which fulfils it at the end of the frame, so there is no result
 * yet when they return; without a display they log a warning and stop. Saving to the gallery runs
 * to its end inside the call and reports through the listeners.
 */
#include "platform/capture/ScreenCapture.h"

#include <ctime>
#include <filesystem>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Storage.h"
#include "platform/core/Registry.h"
#include "platform/render/Bitmap.h"
#include "platform/render_scene/DisplaySystem.h"

namespace fs = std::filesystem;

namespace zv {

void ScreenCapture::CaptureScreenshot(const std::string& file) {
    // In the data folder it is the child's photo: for the user's eyes only.
    const FileAccess access =
        fs::path(file).is_absolute() ? FileAccess::Shared : FileAccess::Private;
    const std::string path = access == FileAccess::Shared ? file : Paths::DataDir() + "/" + file;
    Paths::EnsureDir(fs::path(path).parent_path().string(), access);
    if (auto* d = DisplaySystem::Instance())
        d->CaptureAtEndOfFrame(path, {}, access);
    else
        Log::Warning("screen capture: no display in this run; nothing written to " + path);
}

void ScreenCapture::TakeFullScreenPicture(PictureType) {
    auto* d = DisplaySystem::Instance();
    if (!d) {
        Log::Warning("screen capture: no display in this run");
        return;
    }
    // The request can outlive this component, so the callback holds a Ref, which gives null once
    // the component is gone, and not a bare this.
    Ref<ScreenCapture> self = this;
    d->CapturePictureAtEndOfFrame([self](const Bitmap& b) {
        ScreenCapture* me = self.Get();
        if (!me) return;
        auto pic = std::make_shared<RgbaPicture>();
        pic->width = b.width;
        pic->height = b.height;
        pic->pixels = b.pixels;
        static std::uint64_t version = 0;
        pic->version = ++version;
        // Listeners are called from a copy, so one that adds or removes listeners while it runs
        // does not upset the loop.
        const auto listeners = me->onShot_;
        for (auto& [id, fn] : listeners) fn(pic);
    });
}

void ScreenCapture::SaveToGallery(const Picture& picture, PictureType type) {
    auto fail = [this](const std::string& why) {
        const auto listeners = onError_;
        for (auto& [id, fn] : listeners) fn(why);
    };
    if (!picture || picture->width <= 0) {
        fail("no picture to save");
        return;
    }
    const std::string dir = Paths::PicturesDir() + "/Zivrel";
    if (!Paths::EnsureDir(dir)) {
        fail("cannot create " + dir);
        return;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string ext = type == PictureType::Jpg ? ".jpg" : ".png";
    std::string path = dir + "/zivrel-" + stamp + ext;
    // The stamp counts whole seconds, so a second picture within the same second gets -2 before
    // its extension and a third gets -3.
    for (int n = 2; Paths::FileExists(path); ++n)  // never over an earlier picture
        path = dir + "/zivrel-" + stamp + "-" + std::to_string(n) + ext;
    Bitmap b;
    b.width = picture->width;
    b.height = picture->height;
    b.pixels = picture->pixels;
    if (!SaveImageFile(b, path)) {
        fail("cannot write " + path);
        return;
    }
    Storage::Persist();  // the browser keeps the gallery only in its lasting storage
    const auto listeners = onSuccess_;
    for (auto& [id, fn] : listeners) fn(path);
}

int ScreenCapture::AddScreenshotListener(std::function<void(Picture)> fn) {
    onShot_[next_] = std::move(fn);
    return next_++;
}
int ScreenCapture::AddSuccessListener(std::function<void(std::string)> fn) {
    onSuccess_[next_] = std::move(fn);
    return next_++;
}
int ScreenCapture::AddErrorListener(std::function<void(std::string)> fn) {
    onError_[next_] = std::move(fn);
    return next_++;
}
void ScreenCapture::RemoveListener(int id) {
    // Ids come from one counter for all three maps, so an id sits in one of them at most and
    // erasing it from the others does nothing.
    onShot_.erase(id);
    onSuccess_.erase(id);
    onError_.erase(id);
}

ZV_REGISTER(ScreenCapture, )

void LinkCapture() {}

}  // namespace zv

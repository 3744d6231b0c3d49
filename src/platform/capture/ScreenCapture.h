#pragma once
// Screen capture for the app: the rendered frame to a file in the data folder, a full-screen
// picture raised as an event, and saving a picture to the gallery with success or error
// reported before the call returns.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/ui/UiTypes.h"

namespace zv {

enum class PictureType { Jpg, Png };
using Picture = std::shared_ptr<const RgbaPicture>;

class ScreenCapture : public Component {
    ZV_COMPONENT(ScreenCapture)
  public:
    // The frame to a PNG at the end of this frame; a relative name lands in the data folder,
    // owner-only (it is a photo of the child).
    static void CaptureScreenshot(const std::string& file);
    // The full screen into a new picture at the end of this frame; raises the screenshot event.
    void TakeFullScreenPicture(PictureType type);
    // Saves to the gallery (pictures folder / "Zivrel"), a new file each time; raises the
    // success or the error event before it returns.
    void SaveToGallery(const Picture& picture, PictureType type);

    int AddScreenshotListener(std::function<void(Picture)> fn);
    int AddSuccessListener(std::function<void(std::string)> fn);
    int AddErrorListener(std::function<void(std::string)> fn);
    void RemoveListener(int id);

  private:
    std::map<int, std::function<void(Picture)>> onShot_;
    std::map<int, std::function<void(std::string)>> onSuccess_, onError_;
    int next_ = 1;
};

void LinkCapture();

}  // namespace zv

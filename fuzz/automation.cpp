// Automation scripts: the line parser and every command on a small scene, with the input
// hooks of the running app. Frames are capped per input so that a long wait ends, and the
// dump command writes nowhere.
#include "platform/automation/Automation.h"
#include "FuzzSupport.h"
#include "platform/appkit/AppServices.h"
#include "platform/core/Engine.h"
#include "platform/scene/SceneManager.h"

namespace {

constexpr std::int64_t kMaxFrames = 120;  // two seconds of the default 60 frames a second

class FrameCap : public zv::System {
  public:
    explicit FrameCap(zv::Engine& e) : engine_(e) {}
    void BeginFrame() override {
        if (engine_.FrameCount() >= kMaxFrames) engine_.Quit();
    }

  private:
    zv::Engine& engine_;
};

const char* kScene = R"({"nodes": [
  {"name": "Root", "children": [{"name": "Child", "position": [1, 2, 3]},
                                {"name": "Hidden", "active": false}]},
  {"name": "Other", "rotation": [0, 90, 0]}
]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Setup();
    zv::Engine engine;
    zv::AppServices services(engine, {});
    FrameCap cap(engine);
    engine.AddSystem(&cap);
    zv::Automation::AddCommand("dump", [](const std::vector<std::string>&, std::string&) {
        (void)zv::Automation::Dump().dump(2);
        return true;
    });
    engine.Scenes().LoadFromText("Fuzz", kScene);
    zv::Automation::RunText(fuzz::Text(data, size), "fuzz");
    engine.RemoveSystem(&cap);
    return 0;
}

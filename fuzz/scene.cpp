// Scene and template files: the JSON scene loader with every registered component type of
// the app, reference resolution and template instances, on the app's own services. An input
// is a scene file, optionally followed by "\n====\n" and a template file named "Fuzz"; the
// app's real templates resolve too.
#include "FuzzSupport.h"
#include "platform/appkit/AppServices.h"
#include "platform/core/Engine.h"
#include "platform/scene/SceneManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Setup();
    const std::string input = fuzz::Text(data, size);
    const auto split = input.find("\n====\n");
    zv::Engine engine;
    zv::AppServicesOptions options;
    options.headless = true;
    options.camera = "scripted";
    zv::AppServices services(engine, options);
    if (split != std::string::npos)
        engine.Scenes().AddTemplateFromText("Fuzz", input.substr(split + 6));
    std::string error;
    engine.Scenes().LoadFromText("Fuzz", input.substr(0, split), &error);
    return 0;
}

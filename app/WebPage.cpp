// What the page's script may ask the running app (browser build): where a control is on the
// screen, in CSS pixels of the canvas, so that a test taps it as a finger would, and the app's
// state as the automation dump.
#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <string>

#include "WebPage.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Screen.h"
#include "platform/core/Node.h"
#include "platform/ui/UiSystem.h"

namespace zivrel {
namespace {
zv::AppServices* gServices = nullptr;
std::string gAnswer;
}  // namespace

void SetWebPageServices(zv::AppServices* services) {
    gServices = services;
}

}  // namespace zivrel

extern "C" {

// {"x":..,"y":..} of the node's centre in the canvas's pixels from its top-left corner, or ""
// when it is not shown.
EMSCRIPTEN_KEEPALIVE const char* zv_web_point(const char* path) {
    zivrel::gAnswer.clear();
    zv::Node* node = zv::Automation::Resolve(path ? path : "");
    glm::vec2 p;
    if (zivrel::gServices && node && node->ActiveInHierarchy() &&
        zivrel::gServices->ScreenPointOf(*node, p))
        zivrel::gAnswer = nlohmann::json{
            {"x", p.x},
            {"y", static_cast<float>(zv::Screen::Height()) -
                      p.y}}.dump();
    return zivrel::gAnswer.c_str();
}

// The same for item `index` of the dropdown list that is open now.
EMSCRIPTEN_KEEPALIVE const char* zv_web_dropdown_item(int index) {
    zivrel::gAnswer.clear();
    if (!zivrel::gServices) return zivrel::gAnswer.c_str();
    if (auto r = zivrel::gServices->Ui().DropdownItemRect(index)) {
        const glm::vec2 c = (r->min + r->max) * 0.5f;
        zivrel::gAnswer = nlohmann::json{
            {"x", c.x},
            {"y", static_cast<float>(zv::Screen::Height()) -
                      c.y}}.dump();
    }
    return zivrel::gAnswer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* zv_web_dump() {
    zivrel::gAnswer = zv::Automation::Dump().dump();
    return zivrel::gAnswer.c_str();
}

}  // extern "C"

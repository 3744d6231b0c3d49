#pragma once
// The grown-up gate: a photo leaving the app, a link opened outside it, quitting and a language
// download are a grown-up's decisions. A button asks the gate for its action; the gate names it
// and opens over the screen, and the action runs only once its button has been held down for
// holdSeconds, while a ring of dots around it fills. A child tapping at random never holds it;
// the voice asks the child to fetch a grown-up. The back key and Cancel close it.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace zv {
class Button;
}  // namespace zv

namespace zivrel {

class GrownUpGate : public zv::Component {
    ZV_COMPONENT(GrownUpGate)
  public:
    struct Gated {
        std::string action;    // what a button asks for: "share", "print", "exit", "download"
        std::string textKey;   // the label that tells the grown-up what holding will do
        zv::Event<> onPassed;  // the action itself, run once the gate is passed
    };

    std::vector<Gated> gated;
    zv::Ref<zv::Node> panel;  // shown while the gate is open
    zv::Ref<zv::Button> holdButton;
    zv::Ref<zv::Node> ring;         // its children, clockwise from the top, fill as it is held
    zv::Ref<zv::Node> instruction;  // a localized label; its key follows the action
    float holdSeconds = 2.0f;
    glm::vec4 ringColor{0.79f, 0.81f, 0.86f, 1.0f};
    glm::vec4 filledColor{0.12f, 0.48f, 0.27f, 1.0f};

    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

    void Ask(std::string action);
    void Close();
    bool IsOpen() const;
    float Progress() const { return progress_; }

    // The gate open in the live scenes, if any: the back key closes it rather than acting
    // beneath it.
    static GrownUpGate* OpenGate();

  private:
    void ShowProgress(float progress);
    std::string VoiceId() const;

    int asked_ = -1;
    double heldSince_ = -1;
    float progress_ = 0;
};

}  // namespace zivrel

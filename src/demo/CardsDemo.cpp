// The tracker demo: every card raises its found and lost events, and its number stands on it.
#include "platform/core/Registry.h"
#include "platform/ui/Text.h"

namespace zivrel {

class CardsDemo : public zv::Component {
    ZV_COMPONENT(CardsDemo)
  public:
    zv::Ref<zv::Text> label;
    std::vector<int> seen;  // every found card, in order
    void Found(int number) {
        seen.push_back(number);
        Say((number == 0 ? std::string("Puzzle card") : "Card " + std::to_string(number)) +
            " found");
    }
    void Lost(int number) {
        Say((number == 0 ? std::string("Puzzle card") : "Card " + std::to_string(number)) +
            " lost");
    }

  private:
    void Say(const std::string& s) {
        if (auto* t = label.Get()) t->SetText(s);
    }
};
ZV_REGISTER(CardsDemo, ZV_FIELD(label) ZV_OP(Found) ZV_OP(Lost))

}  // namespace zivrel

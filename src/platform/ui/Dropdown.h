#pragma once
// A dropdown: a caption showing the selected option; a click opens the list of options over
// the whole UI, a click on an item selects it and closes the list, a click elsewhere only
// closes it. The list is drawn by the UI system, not made of nodes.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/ui/Text.h"

namespace zv {

class Dropdown : public Component {
    ZV_COMPONENT(Dropdown)
  public:
    std::vector<std::string> options;
    int value = 0;  // selected index
    bool interactable = true;
    Event<int> onValueChanged;
    Ref<Text> captionText;  // shows options[value] as stored
    float itemHeight = 0;   // canvas units; 0: the dropdown's own height
    int itemFontSize = 0;   // 0: the caption's size
    glm::vec4 listColor{1.0f};
    glm::vec4 itemColor{1.0f, 1.0f, 1.0f, 0.0f};
    glm::vec4 selectedItemColor{0.8f, 0.87f, 1.0f, 1.0f};
    glm::vec4 itemTextColor{0.2f, 0.2f, 0.2f, 1.0f};
    glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};  // tints its image while not interactable

    // Raises onValueChanged when the index changes (not when set to the current one).
    void SetValue(int index);
    void SetValueWithoutNotify(int index);
    int GetValue() const { return value; }
    // Replaces one caption; the caption Text follows when it is the selected one.
    void SetOptionText(int index, std::string text);
    void AddOptions(const std::vector<std::string>& more);
    void ClearOptions();
    const std::string* SelectedText() const;

    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    void SetOpenInternal(bool open) { open_ = open; }

    void RefreshCaption();
    void OnEnable() override { RefreshCaption(); }
    void OnDisable() override { Close(); }

  private:
    int Clamp(int index) const;
    bool open_ = false;
};

}  // namespace zv

/*
 * Keeps a dropdown's options, selected index and caption in step, and asks the UI system to show
 * or hide the list. The open state is shared: Open and Close go through UiSystem::SetOpenDropdown,
 * which sets open_ back here through SetOpenInternal, so that one list at most is open.
 */
#include "platform/ui/Dropdown.h"

#include <algorithm>

#include "platform/core/Registry.h"
#include "platform/ui/UiSystem.h"

namespace zv {

int Dropdown::Clamp(int index) const {
    if (options.empty()) return 0;
    return std::clamp(index, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::SetValue(int index) {
    index = Clamp(index);
    // Compared after clamping: with three options and 2 selected, SetValue(9) becomes 2 and raises
    // nothing.
    if (index == value) return;
    value = index;
    // The caption is updated before the event, so listeners already see the new text.
    RefreshCaption();
    onValueChanged.Invoke(value);
}

void Dropdown::SetValueWithoutNotify(int index) {
    value = Clamp(index);
    RefreshCaption();
}

void Dropdown::SetOptionText(int index, std::string text) {
    if (index < 0 || index >= static_cast<int>(options.size())) return;
    options[static_cast<std::size_t>(index)] = std::move(text);
    if (index == value) RefreshCaption();
}

void Dropdown::AddOptions(const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    RefreshCaption();
}

void Dropdown::ClearOptions() {
    options.clear();
    value = 0;
    RefreshCaption();
}

const std::string* Dropdown::SelectedText() const {
    // The field is public and options can be empty, so the index is checked again.
    if (value < 0 || value >= static_cast<int>(options.size())) return nullptr;
    return &options[static_cast<std::size_t>(value)];
}

void Dropdown::RefreshCaption() {
    Text* caption = captionText.Get();
    if (!caption) return;
    const std::string* s = SelectedText();
    caption->SetText(s ? *s : std::string());
}

void Dropdown::Open() {
    if (open_ || !interactable || !IsActiveAndEnabled()) return;
    if (UiSystem* ui = UiSystem::Current()) ui->SetOpenDropdown(this);
}

void Dropdown::Close() {
    if (!open_) return;
    UiSystem* ui = UiSystem::Current();
    if (ui && ui->OpenDropdown() == this)
        ui->SetOpenDropdown(nullptr);
    else
        open_ = false;
}

void LinkUiDropdown() {}

// clang-format off
ZV_REGISTER(Dropdown,
    ZV_FIELD(options)
    ZV_FIELD(value)
    ZV_FIELD(interactable)
    ZV_FIELD(disabledColor)
    ZV_FIELD(onValueChanged)
    ZV_FIELD(captionText)
    ZV_FIELD(itemHeight)
    ZV_FIELD(itemFontSize)
    ZV_FIELD(listColor)
    ZV_FIELD(itemColor)
    ZV_FIELD(selectedItemColor)
    ZV_FIELD(itemTextColor)
    ZV_OP(SetValue)
    ZV_OP(SetValueWithoutNotify)
    ZV_OP(Open)
    ZV_OP(Close))
// clang-format on

}  // namespace zv

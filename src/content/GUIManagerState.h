#pragma once
// The home controller's copy of the current language code, read by the subtitle scheduler,
// the settings dropdown and the catalogue swap. Empty until the home controller first exists.
#include <string>

namespace zivrel {

struct GUIManagerState {
    static std::string& _CurrentLanguage() {
        static std::string code;
        return code;
    }
};

}  // namespace zivrel

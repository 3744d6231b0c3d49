// Stands in for the home menu until its controller exists: the music plays, and the number
// introduction is heard with its subtitle, in the chosen language.
#include "content/Subtitles.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/sound/SoundEngine.h"
#include "shell/GUIManagerState.h"

namespace zivrel {

class HomePlaceholder : public zv::Component {
    ZV_COMPONENT(HomePlaceholder)
  public:
    void OnCreate() override {
        GUIManagerState::_CurrentLanguage() = zv::Prefs::GetString("CurrentLanguage", "EN");
        zv::Audio::PlayMusic("BackgroundMusic");
    }
    void Start() override { CallLater("Narrate", 1.0); }
    void Narrate() {
        const std::string id = "NumberInfo-" + GUIManagerState::_CurrentLanguage();
        zv::Audio::StopMusic();
        auto said = zv::Audio::Play(id);
        if (SubTitleManager::Instance) SubTitleManager::Instance->PlaySubTitle(id);
        if (said) zv::Audio::PlayMusic("BackgroundMusic", 1.0f, said->ClipLength());
    }
};
ZV_REGISTER(HomePlaceholder, ZV_OP(Narrate))

}  // namespace zivrel

#include "content/Narration.h"

#include "content/Subtitles.h"
#include "platform/sound/SoundEngine.h"

namespace zivrel {

zv::AudioObjectPtr PlayNarration(const std::string& id) {
    zv::AudioObjectPtr voice = zv::Audio::Play(id);
    if (SubTitleManager::Instance) SubTitleManager::Instance->PlaySubTitle(id);
    return voice;
}

void PauseMusicBehindNarration() {
    zv::Audio::Stop("BackgroundMusic");
    if (zv::AudioObjectPtr last = zv::Audio::LastToEnd())
        zv::Audio::PlayAfter("BackgroundMusic", last, 0.0, 1.0f, 0.0);
}

void PlayMusicAfterNarration() {
    if (zv::Audio::LastToEnd())
        PauseMusicBehindNarration();
    else
        zv::Audio::PlayMusic("BackgroundMusic");
}

void StopSceneAudio() {
    zv::Audio::StopAll();
    if (SubTitleManager::Instance) SubTitleManager::Instance->StopSubTitle();
}

}  // namespace zivrel

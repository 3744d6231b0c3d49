/*
 * Ties three things together: a voice, its subtitle and the background music. PlayNarration and
 * StopNarration handle a voice and its subtitle as a pair, while the music functions ask the audio
 * engine which sound ends last to decide when music may return. WaitingPrompt builds on both and
 * measures quiet time frame by frame.
 */
#include "content/Narration.h"

#include "content/Languages.h"
#include "content/Subtitles.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"

namespace zivrel {

zv::AudioObjectPtr PlayNarration(const std::string& id) {
    // The sound goes first, because PlaySubTitle reads which clip was chosen last.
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

zv::AudioObjectPtr NarrateOverMusic(const std::string& id) {
    zv::Audio::Stop("BackgroundMusic");  // a copy queued behind an earlier voice too
    zv::AudioObjectPtr voice = PlayNarration(id);
    // Music again once the narration is over; with nothing playing it stays off.
    double left = 0;
    // `left` receives the delay: with 2.5 s of voice remaining, the music waits 2.5 s.
    if (zv::Audio::LastToEnd(&left)) zv::Audio::PlayMusic("BackgroundMusic", 1.0f, left, 0.0);
    return voice;
}

void StopNarration(const std::string& id) {
    zv::Audio::Stop(id);
    // The key is the id, or the id + "-" + the variant's clip.
    if (auto* subtitles = SubTitleManager::Instance) {
        const std::string& key = subtitles->currentAudioKey;
        // "intro" matches "intro-b" but not "intro2".
        if (key == id || key.rfind(id + "-", 0) == 0) subtitles->StopSubTitle();
    }
}

bool VoiceSpeaking() {
    return zv::Audio::LastToEnd() != nullptr;
}

std::string WaitingPrompt::Id() const {
    return base_ + "-" + languages::Current("EN");
}

bool WaitingPrompt::Update(bool waiting) {
    const double now = zv::Time::Now();
    // Negative until the first Update, so the first wait counts from that frame.
    if (quietSince_ < 0) quietSince_ = now;
    if (!waiting) inRow_ = 0;
    if (!waiting || VoiceSpeaking()) {
        quietSince_ = now;
        return false;
    }
    // With first 10, again 20, times 2 and a 4 s voice, it speaks at 10 s and, as quiet counts
    // from the voice's end, again at 34 s.
    if (inRow_ >= times_ || now - quietSince_ < (spoken_ ? again_ : first_)) return false;
    spoken_ = true;
    // Counted before playing, so a missing item uses up a turn instead of being tried every frame.
    ++inRow_;
    quietSince_ = now;
    if (!PlayNarration(Id())) return false;
    PauseMusicBehindNarration();
    return true;
}

void WaitingPrompt::Stop() {
    StopNarration(Id());
}

void StopSceneAudio() {
    zv::Audio::StopAll();
    if (SubTitleManager::Instance) SubTitleManager::Instance->StopSubTitle();
}

}  // namespace zivrel

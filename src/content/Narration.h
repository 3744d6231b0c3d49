#pragma once
// Narration and the background music around it, the same at every call site: a narration
// starts with its subtitle, and the music keeps quiet until every voice has ended.
#include <string>

#include "platform/audio/AudioSystem.h"

namespace zivrel {

// Plays the item and starts its subtitle; none when the item is missing.
zv::AudioObjectPtr PlayNarration(const std::string& id);
// Stops the background music and queues it again behind the voice that ends last (which
// need not be the first one started); with no voice playing it stays off until the next
// narration queues it.
void PauseMusicBehindNarration();
// A scene's music: at once, or behind the narration already speaking when the scene's
// music is due.
void PlayMusicAfterNarration();
// Leaving a scene: every sound it started ends, and so does the subtitle of its narration
// (the subtitle box outlives the scene). The next scene plays its own music.
void StopSceneAudio();

}  // namespace zivrel

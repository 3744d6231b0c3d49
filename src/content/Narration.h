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
// A narration over a scene's music channel (the home menu, the grown-up gate): the music stops
// and starts again from its beginning once every voice has ended.
zv::AudioObjectPtr NarrateOverMusic(const std::string& id);
// Stops a narration, and its subtitle when that is the one on screen.
void StopNarration(const std::string& id);
// Whether a voice is speaking: any sound that ends by itself (the music loops).
bool VoiceSpeaking();

// A spoken prompt for a scene that waits for the child (no card shown yet): said once the
// scene has waited `first` seconds in quiet, then again after `again` seconds of quiet, at most
// `times` in a row; never over another voice. A narration item of the pack (base + "-" + the
// current language), with its subtitle, the music paused behind it.
class WaitingPrompt {
  public:
    WaitingPrompt(std::string base, double first, double again, int times)
        : base_(std::move(base)), first_(first), again_(again), times_(times) {}
    // Once a frame: whether the scene is waiting for the child. True in the frame it speaks.
    bool Update(bool waiting);
    // The child did what was asked: the prompt ends at once, with its subtitle.
    void Stop();
    std::string Id() const;

  private:
    std::string base_;
    double first_, again_;
    int times_;
    double quietSince_ = -1;
    bool spoken_ = false;
    int inRow_ = 0;
};

// Leaving a scene: every sound it started ends, and so does the subtitle of its narration
// (the subtitle box outlives the scene). The next scene plays its own music.
void StopSceneAudio();

}  // namespace zivrel

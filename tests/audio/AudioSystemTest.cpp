// Timing of the audio system on a stepped engine clock.
#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "platform/base/Log.h"

namespace zv {
namespace {

using test::Ids;
using Strings = std::vector<std::string>;

// Fixture that drives one system and the basic catalogue from a hand-stepped clock, with stderr
// logging off. Tests move time through RunTo, or call Update directly when they need a single long
// step.
class AudioSystemTest : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetStderr(false); }
    void TearDown() override { Log::SetStderr(true); }

    // Steps the clock like the engine does, at 30 frames per second.
    void RunTo(double until) {
        // Whole frames run only while they stay short of the target, and the last update lands on
        // it exactly. From 0, RunTo(0.49) makes 14 steps to about 0.467 and then one to 0.49, so
        // rounding built up over the frames does not blur the boundary checks. The target must not
        // lie before now_, or the clock would run backwards.
        while (now_ + 1.0 / 30 < until) {
            now_ += 1.0 / 30;
            audio_.Update(now_);
        }
        now_ = until;
        audio_.Update(now_);
    }

    // Engine time in seconds as RunTo last set it. Direct calls to audio_.Update leave it behind,
    // so a test should not mix the two without care.
    double now_ = 0.0;
    AudioSystem audio_;
    // Declared after audio_ because its constructor takes the system; members are built in this
    // order and destroyed in reverse.
    AudioCatalogue catalogue_{audio_, test::BasicDesc(), test::BasicClips()};
};

TEST_F(AudioSystemTest, PlayedItemIsListedUntilItsClipEnds) {
    RunTo(1.0);
    AudioObjectPtr a = audio_.Play("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ItemId(), "A");
    EXPECT_EQ(a->ClipName(), "a");
    EXPECT_DOUBLE_EQ(a->ClipLength(), 2.0);
    EXPECT_DOUBLE_EQ(a->StartTime().value(), 1.0);
    EXPECT_EQ(a->State(), AudioState::Playing);
    EXPECT_EQ(Ids(audio_.PlayingObjects()), Strings{"A"});

    // Started at 1.0 with a 2 s clip, so it is due to end at 3.0. An update at exactly the end
    // time already counts as ended.
    RunTo(2.99);
    EXPECT_EQ(a->State(), AudioState::Playing);
    RunTo(3.0);
    EXPECT_EQ(a->State(), AudioState::Stopped);
    // Finished tells a clip that ran out by itself from one that was stopped or cancelled, as both
    // report Stopped.
    EXPECT_TRUE(a->Finished());
    EXPECT_TRUE(audio_.PlayingObjects().empty());

    EXPECT_EQ(audio_.Play("NoSuchItem"), nullptr);
    EXPECT_TRUE(Log::Contains("NoSuchItem"));
}

TEST_F(AudioSystemTest, LoopItemLoopsAndStartOffsetShortensAOneShot) {
    AudioObjectPtr bg = audio_.Play("BackgroundMusic");
    // Entering a 3 s clip at 2.5 leaves 0.5 s to play.
    AudioObjectPtr c = audio_.Play("C", {.volume = 1.0f, .delay = 0.0, .startTime = 2.5});
    RunTo(0.49);
    EXPECT_EQ(c->State(), AudioState::Playing);
    RunTo(0.5);
    EXPECT_EQ(c->State(), AudioState::Stopped);
    // Ten times the length of the 4 s loop, which has to be still playing.
    RunTo(40.0);
    EXPECT_EQ(bg->State(), AudioState::Playing);
    EXPECT_TRUE(bg->Loops());
}

TEST_F(AudioSystemTest, ListIsInStartOrderAndLeavesOutWaitingAndPaused) {
    AudioObjectPtr late = audio_.Play("C", {.delay = 0.5});
    AudioObjectPtr a = audio_.Play("A");
    AudioObjectPtr b = audio_.Play("B");
    EXPECT_EQ(late->State(), AudioState::Waiting);
    // A plain delay fixes the start time at once, while the object is still waiting.
    EXPECT_DOUBLE_EQ(late->StartTime().value(), 0.5);
    EXPECT_EQ(Ids(audio_.PlayingObjects()), (Strings{"A", "B"}));

    audio_.Pause(a);
    EXPECT_EQ(Ids(audio_.PlayingObjects()), Strings{"B"});
    // Passing true adds paused objects to the list; the waiting one is still left out.
    EXPECT_EQ(Ids(audio_.PlayingObjects(true)), (Strings{"A", "B"}));

    RunTo(0.5);  // the delayed one started after the others though it was made first
    // A resumes in its old place. The list goes by the original start, 0 for A against 0.5 for C,
    // and not by the time of resuming.
    audio_.Resume(a);
    EXPECT_EQ(Ids(audio_.PlayingObjects()), (Strings{"A", "B", "C"}));
    // A lost half a second while paused, so it ends at 2.5 rather than 2.
    RunTo(2.49);
    EXPECT_EQ(a->State(), AudioState::Playing);
    RunTo(2.5);
    EXPECT_EQ(a->State(), AudioState::Stopped);
}

TEST_F(AudioSystemTest, PlayAfterStartsWhenTheOtherEndsPlusDelay) {
    AudioObjectPtr a = audio_.Play("A");
    // The numbers are the delay after A ends, the volume and the offset into the clip.
    AudioObjectPtr b = audio_.PlayAfter("B", a, 0.5, 0.7f, 0.25);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->State(), AudioState::Waiting);
    // Unlike a plain delay, a start that hangs on another object has no time yet.
    EXPECT_FALSE(b->StartTime().has_value());
    EXPECT_FLOAT_EQ(b->Volume(), 0.7f);

    // A ended at 2.0, so during the 0.5 s delay nothing sounds and the list is empty.
    RunTo(2.49);
    EXPECT_EQ(b->State(), AudioState::Waiting);
    EXPECT_EQ(Ids(audio_.PlayingObjects()), Strings{});
    RunTo(2.5);
    EXPECT_EQ(b->State(), AudioState::Playing);
    EXPECT_DOUBLE_EQ(b->StartTime().value(), 2.5);
    RunTo(3.25);  // 1 s clip entered 0.25 s in
    EXPECT_EQ(b->State(), AudioState::Stopped);
}

// One update has to carry a whole chain through several ends and starts. Each start is worked out
// from the end of the object before it, so B reports 2.5 and C 3.75 rather than the update time of
// 4.0.
TEST_F(AudioSystemTest, ChainsResolveAtExactTimesWithinOneLongStep) {
    AudioObjectPtr a = audio_.Play("A");
    AudioObjectPtr b = audio_.PlayAfter("B", a, 0.5);
    AudioObjectPtr c = audio_.PlayAfter("C", b, 0.25);
    audio_.Update(4.0);  // A ends 2, B runs 2.5..3.5, C starts 3.75
    EXPECT_EQ(b->State(), AudioState::Stopped);
    EXPECT_DOUBLE_EQ(b->StartTime().value(), 2.5);
    EXPECT_EQ(c->State(), AudioState::Playing);
    EXPECT_DOUBLE_EQ(c->StartTime().value(), 3.75);
    // C runs 3 s from 3.75 and so ends at 6.75, even though the update that started it came later.
    audio_.Update(6.74);
    EXPECT_EQ(c->State(), AudioState::Playing);
    audio_.Update(6.75);
    EXPECT_EQ(c->State(), AudioState::Stopped);
}

TEST_F(AudioSystemTest, PlayAfterIsCancelledWhenTheOtherIsStoppedFirst) {
    AudioObjectPtr a = audio_.Play("A");
    AudioObjectPtr b = audio_.PlayAfter("B", a);
    AudioObjectPtr c = audio_.PlayAfter("C", b);
    RunTo(1.0);
    // Stopping A cancels B, which waits for it, and then C, which waits for B.
    audio_.Stop("A");
    EXPECT_EQ(b->State(), AudioState::Stopped);
    EXPECT_EQ(c->State(), AudioState::Stopped);
    EXPECT_FALSE(b->Finished());
    RunTo(10.0);
    // Stopped objects also drop out of the system's own list, while the handles held here stay
    // readable.
    EXPECT_TRUE(audio_.Objects().empty());
    // Scheduling after an object that was stopped gives nothing.
    EXPECT_EQ(audio_.PlayAfter("B", a), nullptr);
    EXPECT_EQ(audio_.PlayAfter("B", b), nullptr);
    // After one that ended by itself, or none at all, it starts the delay from now.
    AudioObjectPtr x = audio_.Play("B");
    // x started at 10.0 and is 1 s long, so this update is the one that ends it.
    RunTo(11.0);
    // With no delay the object is already playing when the call returns, without waiting for an
    // update.
    AudioObjectPtr d = audio_.PlayAfter("B", x, 0.0);
    AudioObjectPtr e = audio_.PlayAfter("B", nullptr, 1.0);
    ASSERT_TRUE(d && e);
    EXPECT_EQ(d->State(), AudioState::Playing);
    EXPECT_EQ(e->State(), AudioState::Waiting);
    RunTo(12.0);
    EXPECT_EQ(e->State(), AudioState::Playing);
}

TEST_F(AudioSystemTest, NewMusicReplacesTheChannelIncludingAPendingDelayedStart) {
    AudioObjectPtr first = audio_.PlayMusic("BackgroundMusic");
    EXPECT_TRUE(first->IsMusic());
    RunTo(1.0);
    // The old music stops at the call and not when the new one starts, so the channel is silent
    // from 1.0 until 1.0 + 3.0 = 4.0.
    AudioObjectPtr delayed = audio_.PlayMusic("Jingle", 1.0f, 3.0);
    EXPECT_EQ(first->State(), AudioState::Stopped);
    EXPECT_EQ(delayed->State(), AudioState::Waiting);
    EXPECT_DOUBLE_EQ(delayed->StartTime().value(), 4.0);

    RunTo(2.0);
    AudioObjectPtr now = audio_.PlayMusic("BackgroundMusic", 0.5f, 0.0, 1.5);
    EXPECT_EQ(delayed->State(), AudioState::Stopped);
    EXPECT_EQ(audio_.Music(), now);
    // Runs past 4.0, when the replaced Jingle was due, to show that its start was really
    // cancelled.
    RunTo(6.0);
    EXPECT_EQ(Ids(audio_.PlayingObjects()), Strings{"BackgroundMusic"});
    EXPECT_DOUBLE_EQ(now->StartOffset(), 1.5);

    // A music id nobody holds leaves the channel as it was.
    EXPECT_EQ(audio_.PlayMusic("Nope"), nullptr);
    EXPECT_EQ(audio_.Music(), now);
    audio_.StopMusic();
    EXPECT_EQ(now->State(), AudioState::Stopped);
    EXPECT_EQ(audio_.Music(), nullptr);
}

TEST_F(AudioSystemTest, StopCategoryAtOnceOrWithFade) {
    // The clock runs on between rounds, so the checks are relative to t0, and StopAll clears what
    // the round before left playing.
    for (double fade : {0.0, 1.0}) {
        SCOPED_TRACE(fade);
        audio_.StopAll();
        AudioObjectPtr a = audio_.Play("A");
        AudioObjectPtr music = audio_.PlayMusic("BackgroundMusic");
        AudioObjectPtr queued = audio_.PlayAfter("B", a);
        const double t0 = now_;
        audio_.StopCategory("Voice", fade);
        EXPECT_EQ(queued->State(), AudioState::Stopped);  // cancelled at once either way
        if (fade == 0.0) {
            EXPECT_EQ(a->State(), AudioState::Stopped);
        } else {
            EXPECT_TRUE(a->IsFadingOut());
            // A fading object still counts as playing and stays listed until the fade is over.
            EXPECT_EQ(Ids(audio_.PlayingObjects()), (Strings{"A", "BackgroundMusic"}));
            RunTo(t0 + 0.99);
            EXPECT_EQ(a->State(), AudioState::Playing);
            // The fade ends 1 s after t0 while A's own end would be at 2 s, so it is the fade that
            // stops it, and Finished stays false.
            RunTo(t0 + 1.0);
            EXPECT_EQ(a->State(), AudioState::Stopped);
            EXPECT_FALSE(a->Finished());
        }
        EXPECT_EQ(music->State(), AudioState::Playing);
        audio_.StopCategory("NoSuchCategory");
        EXPECT_EQ(music->State(), AudioState::Playing);
        RunTo(now_ + 0.1);
    }
}

// Covers a paused object, a delayed one, delayed music and one queued behind the paused object.
TEST_F(AudioSystemTest, StopAllCancelsDelayedAndScheduledToo) {
    AudioObjectPtr a = audio_.Play("A");
    AudioObjectPtr delayed = audio_.Play("C", {.delay = 1.0});
    AudioObjectPtr music = audio_.PlayMusic("BackgroundMusic", 1.0f, 2.0);
    AudioObjectPtr after = audio_.PlayAfter("B", a, 0.5);
    audio_.Pause(a);
    audio_.StopAll();
    for (const auto& o : {a, delayed, music, after}) EXPECT_EQ(o->State(), AudioState::Stopped);
    // Goes past every start that was due, at 1.0, 2.0 and 2.5, so a start that survived StopAll
    // would show up.
    RunTo(10.0);
    EXPECT_TRUE(audio_.Objects().empty());
    EXPECT_EQ(audio_.Music(), nullptr);
}

TEST_F(AudioSystemTest, PauseAllFreezesSoundingAndWaitingClocks) {
    AudioObjectPtr a = audio_.Play("A");
    AudioObjectPtr delayed = audio_.Play("B", {.delay = 1.0});
    AudioObjectPtr after = audio_.PlayAfter("C", a);
    RunTo(0.5);
    audio_.PauseAll();
    EXPECT_TRUE(audio_.IsPausedAll());
    EXPECT_EQ(a->State(), AudioState::Paused);
    EXPECT_TRUE(audio_.PlayingObjects().empty());
    // Updates keep coming during the pause, but none of that time may count against a clip or a
    // delay.
    RunTo(100.5);  // in the background for 100 s
    EXPECT_EQ(delayed->State(), AudioState::Waiting);
    EXPECT_EQ(after->State(), AudioState::Waiting);
    audio_.ResumeAll();
    EXPECT_EQ(Ids(audio_.PlayingObjects()), Strings{"A"});
    // B had 0.5 s of its delay left at the pause, so it starts at 100.5 + 0.5 = 101.0.
    RunTo(101.0);
    EXPECT_EQ(delayed->State(), AudioState::Playing);
    EXPECT_DOUBLE_EQ(delayed->StartTime().value(), 101.0);
    RunTo(102.0);  // A had 1.5 s left when paused
    EXPECT_EQ(a->State(), AudioState::Stopped);
    EXPECT_EQ(after->State(), AudioState::Playing);
    EXPECT_DOUBLE_EQ(after->StartTime().value(), 102.0);
}

// The app's way of ducking music under narration: stop the music, then queue it after the
// voice that ends last. A second narration must cancel the earlier queued music, and the
// music must not come back while any voice still speaks.
TEST_F(AudioSystemTest, MusicQueuedAfterNarrationComesBackOnlyOnceEveryVoiceHasEnded) {
    // The order matters: Stop also drops music that is still queued, so calling it second would
    // remove the start just scheduled. If LastToEnd returns null, PlayAfter starts the music at
    // once.
    auto pausePlayMusic = [this] {
        audio_.Stop("BackgroundMusic");
        audio_.PlayAfter("BackgroundMusic", audio_.LastToEnd(), 0.0, 1.0f, 0.0);
    };
    // Counts waiting objects as well as sounding ones, which exposes a queued copy that was not
    // cancelled.
    auto musicObjects = [this] {
        int n = 0;
        for (const auto& o : audio_.Objects()) n += o->ItemId() == "BackgroundMusic";
        return n;
    };
    audio_.PlayMusic("BackgroundMusic");
    RunTo(1.0);
    EXPECT_EQ(audio_.LastToEnd(), nullptr);  // the looping music never ends by itself
    audio_.Play("A");                        // 1..3
    pausePlayMusic();
    EXPECT_EQ(Ids(audio_.PlayingObjects()), Strings{"A"});
    RunTo(1.5);
    audio_.Play("B");  // 1.5..2.5, inside A: the music stays queued behind A
    pausePlayMusic();
    RunTo(2.0);
    audio_.Play("C");  // 2..5, while A still runs
    pausePlayMusic();  // drops the music queued after A and queues it after C
    EXPECT_EQ(musicObjects(), 1);
    double left = 0;
    // At 2.0 A has 1 s left and C has 3 s, so C is the one to queue behind.
    EXPECT_EQ(audio_.LastToEnd(&left)->ItemId(), "C");
    EXPECT_DOUBLE_EQ(left, 3.0);
    // A ends here. Music still queued behind it would start now and appear next to C.
    RunTo(3.0);
    EXPECT_EQ(Ids(audio_.PlayingObjects()), Strings{"C"});
    RunTo(4.99);
    EXPECT_EQ(Ids(audio_.PlayingObjects()), Strings{"C"});
    RunTo(5.0);
    auto playing = audio_.PlayingObjects();
    // An assertion that ends the test on failure, because the next line reads the first element.
    ASSERT_EQ(Ids(playing), Strings{"BackgroundMusic"});
    EXPECT_DOUBLE_EQ(playing[0]->StartTime().value(), 5.0);
    EXPECT_EQ(musicObjects(), 1);

    // Entered part way, a clip ends sooner; one fading out is already on its way out.
    audio_.StopAll();
    // The clock stands at 5.0. C has 0.5 s left and B a full second, so B ends last until its fade
    // takes it out of the choice.
    audio_.Play("C", {.startTime = 2.5});  // 5..5.5
    audio_.Play("B");                      // 5..6
    EXPECT_EQ(audio_.LastToEnd()->ItemId(), "B");
    audio_.Stop("B", 0.2);
    EXPECT_EQ(audio_.LastToEnd(&left)->ItemId(), "C");
    EXPECT_DOUBLE_EQ(left, 0.5);
}

TEST_F(AudioSystemTest, LastClipNameFollowsEveryStartedClip) {
    EXPECT_EQ(audio_.LastClipName(), "");
    audio_.Play("A");
    EXPECT_EQ(audio_.LastClipName(), "a");
    AudioObjectPtr later = audio_.Play("B", {.delay = 1.0});
    EXPECT_EQ(audio_.LastClipName(), "a");  // not started yet
    audio_.PlayMusic("BackgroundMusic");
    EXPECT_EQ(audio_.LastClipName(), "bg");
    // The delayed B takes over the name when it starts at 1.0, not when Play was called.
    RunTo(1.0);
    EXPECT_EQ(audio_.LastClipName(), "b");
    // The catalogue has no such id, so nothing starts and the name stays.
    audio_.Play("Missing");
    EXPECT_EQ(audio_.LastClipName(), "b");
}

}  // namespace
}  // namespace zv

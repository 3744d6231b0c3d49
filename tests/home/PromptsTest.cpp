// The spoken prompts for children who cannot read yet, in the real app: what is heard and
// shown when Numbers waits for a card, when a question has been answered, and in the Puzzle.
#include "HomeFixture.h"
#include "activities/numbers/Numbers.h"
#include "activities/puzzle/Puzzle.h"

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

class PromptsTest : public HomeTest {
  protected:
    // Home in English with subtitles on, then the activity opened from its information panel.
    void Open(const std::string& button, const std::string& panel, const std::string& scene) {
        ReachHome();
        TurnSubtitlesOn();
        ASSERT_EQ(Script("tap Canvas/Panel_Home/" + button + "\nwait 0.5\ntap Canvas/" + panel +
                         "/btnStart\nwait-until scene " + scene + " 10\n"),
                  0);
        opened_ = engine_->Time();
    }
    // Runs frames until id is heard, at most `seconds`; with `quiet`, nothing but the music
    // may sound meanwhile. The time it began, or a negative number.
    double UntilHeard(const std::string& id, double seconds, bool quiet = true) {
        const double end = engine_->Time() + seconds;
        while (engine_->Time() < end) {
            if (IsPlaying(id)) return engine_->Time();
            for (const auto& p : Playing())
                if (quiet && p != "BackgroundMusic") {
                    ADD_FAILURE() << p << " at " << engine_->Time() << " while waiting for " << id;
                    return -1;
                }
            engine_->RunFrame();
        }
        return -1;
    }
    // While id sounds: it is the only sound, the music among them never; the subtitle box shows
    // one of its lines at its start. Runs until it has ended.
    void HeardAlone(const std::string& id) {
        ASSERT_TRUE(IsPlaying(id));
        engine_->RunFrame();
        const std::string key = zivrel::SubTitleManager::Instance->currentAudioKey;
        EXPECT_TRUE(StartsWith(key, id)) << key;
        const auto lines = zivrel::SubTitleManager::Instance->GetText(key);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(TextOf(kSubtitle), lines[0]);
        EXPECT_FALSE(lines[0].empty());
        while (IsPlaying(id)) {
            ASSERT_EQ(Playing(), std::vector<std::string>{id}) << "at " << engine_->Time();
            engine_->RunFrame();
        }
        engine_->RunFrame();
        EXPECT_TRUE(IsPlaying("BackgroundMusic"));  // the music comes back after it
    }
    double opened_ = 0;
};

// Numbers opens on an empty table: the voice asks for a card at once (before the scene's music,
// which waits for it), and again after a while without one; a card shown while it speaks ends it
// with its subtitle, and the count is heard alone.
TEST_F(PromptsTest, NumbersAsksForACardUntilOneIsShown) {
    Open("btnNumber", "Panel_NumberInfo", "Numbers");
    const double first = UntilHeard("ShowCard-EN", 1.5);
    ASSERT_GE(first, 0);
    EXPECT_LT(first - opened_, 1.1);
    HeardAlone("ShowCard-EN");

    // Quiet without a card: said again, once the time has passed, and not before.
    const double ended = engine_->Time();
    const double again = UntilHeard("ShowCard-EN", 25);
    ASSERT_GE(again, 0);
    EXPECT_NEAR(again - ended, 20.0, 0.5);

    // The card comes while the prompt speaks.
    ASSERT_EQ(Script("card 3 found\n"), 0);
    EXPECT_FALSE(IsPlaying("ShowCard-EN"));
    EXPECT_EQ(TextOf(kSubtitle), "");
    ASSERT_EQ(Script("wait 1.1\n"), 0);
    HeardAlone("Number_3-EN");

    // With the card in view nothing more is asked.
    ASSERT_EQ(Script("wait 25\n"), 0);
    EXPECT_EQ(Playing(), std::vector<std::string>{"BackgroundMusic"});

    // Taken away and left away: asked again, three times in a row at most.
    ASSERT_EQ(Script("card 3 lost\n"), 0);
    int asked = 0;
    for (double end = engine_->Time() + 150; engine_->Time() < end;) {
        if (UntilHeard("ShowCard-EN", end - engine_->Time()) < 0) break;
        ++asked;
        HeardAlone("ShowCard-EN");
    }
    EXPECT_EQ(asked, 3);
}

// After a right answer the quiz clears itself; then the voice says that a new question is ready
// and the question button bounces while it speaks. Pressing it ends the prompt at once.
TEST_F(PromptsTest, AfterARightAnswerTheVoiceSaysANewQuestionIsReady) {
    Open("btnNumber", "Panel_NumberInfo", "Numbers");
    const std::string button = "Canvas/panelButtons/btnQuestion";
    ASSERT_EQ(Script("tap " + button + "\n"), 0);
    auto* quiz = zivrel::QuizModeHandler::Instance;
    ASSERT_TRUE(engine_->RunUntil([&] { return quiz->qNo == 1; }, 20));
    const int answer = quiz->_QuizList[0].answer;
    const auto rest = services_->Ui().ScreenRectOf(engine_->FindPath(button));
    ASSERT_TRUE(rest);

    ASSERT_EQ(Script("wait 2\ncard " + std::to_string(answer) + " found\n"), 0);
    ASSERT_TRUE(IsPlaying("RightAnswer-EN"));
    const double answered = engine_->Time();
    // Nothing asks for a card meanwhile, with the answer card gone too.
    ASSERT_EQ(Script("wait 2\ncard " + std::to_string(answer) + " lost\n"), 0);
    for (const auto& p : Playing()) EXPECT_FALSE(StartsWith(p, "ShowCard")) << p;
    const double ready = UntilHeard("QuestionReady-EN", 8, false);
    ASSERT_GE(ready, 0);
    EXPECT_NEAR(ready - answered, 7.0, 0.2);
    EXPECT_EQ(Playing(), std::vector<std::string>{"QuestionReady-EN"});

    // The button grows and shrinks while the voice speaks.
    float widest = 0;
    for (int i = 0; i < 15; ++i) {
        engine_->RunFrame();
        widest =
            std::max(widest, services_->Ui().ScreenRectOf(engine_->FindPath(button))->Size().x);
    }
    EXPECT_GT(widest, rest->Size().x * 1.1f);
    ASSERT_TRUE(IsPlaying("QuestionReady-EN"));
    ASSERT_EQ(Script("tap " + button + "\n"), 0);
    EXPECT_FALSE(IsPlaying("QuestionReady-EN"));
    bool question = false;
    for (const auto& p : Playing()) question = question || StartsWith(p, "Question_");
    EXPECT_TRUE(question);
    EXPECT_EQ(Playing().size(), 1u);
    EXPECT_EQ(services_->Ui().ScreenRectOf(engine_->FindPath(button))->Size(), rest->Size());
}

// The Puzzle asks for its card until the board shows; the board's appearance asks for the
// pieces, and a cleared puzzle cheers, then the next board asks again.
TEST_F(PromptsTest, ThePuzzleAsksForItsCardAndItsPiecesAndCheers) {
    Open("btnPuzzle", "Panel_PuzzleInfo", "Puzzle");
    ASSERT_GE(UntilHeard("PuzzleCard-EN", 1.5), 0);
    HeardAlone("PuzzleCard-EN");
    ASSERT_EQ(Script("card P found\n"), 0);
    ASSERT_GE(UntilHeard("PuzzlePieces-EN", 0.5), 0);
    HeardAlone("PuzzlePieces-EN");
    // Lost and found again: the board moves, nothing more is said.
    ASSERT_EQ(Script("card P lost\nwait 1\ncard P found\nwait 1\n"), 0);
    EXPECT_EQ(Playing(), std::vector<std::string>{"BackgroundMusic"});

    auto* pm = zivrel::PuzzleManager::Instance;
    const auto& parts = pm->puzzleList[0].parts;
    for (const auto& tpl : parts) {
        zv::Node* piece = engine_->FindActive(tpl->name);
        zv::Node* zone = engine_->FindActive("Target_" + tpl->name);
        ASSERT_TRUE(piece && zone);
        ASSERT_EQ(Script("drag " + piece->Path() + " " + zone->Path() + "\n"), 0);
    }
    ASSERT_TRUE(IsPlaying("RightAnswer-EN"));
    HeardAlone("RightAnswer-EN");
    ASSERT_GE(UntilHeard("PuzzlePieces-EN", 3.5, false), 0);
    EXPECT_EQ(pm->PuzzleNo, 2);
    // The mascot's cheer, tapped while the prompt speaks, takes its place.
    zv::Node* mascot = engine_->FindActive("Mascot");
    ASSERT_NE(mascot, nullptr);
    ASSERT_EQ(Script("tap " + mascot->Path() + "\n"), 0);
    EXPECT_FALSE(IsPlaying("PuzzlePieces-EN"));
    EXPECT_TRUE(IsPlaying("RightAnswer-EN"));
}

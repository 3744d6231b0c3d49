// The puzzle controller and drag-and-drop with the scripted tracker and automation drags.
#include "EngineFixture.h"
#include "activities/puzzle/Puzzle.h"
#include "platform/appkit/AppServices.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Random.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render_scene/Renderers.h"
#include "platform/scene/SceneManager.h"

using zivrel::CliclMoveDrop;
using zivrel::PuzzleManager;
using zivrel::TriggerObject;

namespace {

// A board 4 x 3 cm with two zones and three pieces in the slots below; ten puzzles alternate
// a two-piece and a three-piece board.
std::string Piece(const std::string& n) {
    // Layer 8 matches the controller's whatIsMoveableObject mask, 256 = 1 << 8, which is what lets
    // a piece be picked up.
    return R"({"name": ")" + n + R"(", "layer": 8, "components": [
      {"type": "SpriteRenderer", "size": [0.006, 0.006]},
      {"type": "BoxCollider", "size": [0.006, 0.006, 0.001]}]})";
}
// The name ties a zone to its piece: piece A belongs on Target_A. Layer 9 is in neither of the
// controller's two masks, 1 << 8 and 1 << 10, so a zone is neither picked up nor taken for the
// ground.
std::string Zone(const std::string& n, float x) {
    return R"({"name": "Target_)" + n + R"(", "layer": 9, "position": [)" + std::to_string(x) +
           R"(, 0.008, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [0.006, 0.006, 0.004]}, {"type": "TriggerObject"}]})";
}
// slots limits only how many slot paths the controller is given; the three Slot nodes are in the
// scene either way. Scene(2) lists Ground/Slot1 and Ground/Slot2.
std::string Scene(int slots = 3) {
    std::string list, slotPaths;
    for (int k = 1; k <= slots; ++k)
        slotPaths += std::string(k > 1 ? ", " : "") + "\"Ground/Slot" + std::to_string(k) + "\"";
    for (int p = 1; p <= 10; ++p) {
        if (p > 1) list += ",";
        // Odd numbers get the board Two with parts A and B, even ones the board Three with A, B
        // and C.
        list += R"({"Number": )" + std::to_string(p) + R"(, "PuzzleBG": "Templates/)" +
                (p % 2 ? "Two" : "Three") + R"(", "parts": ["Templates/A", "Templates/B")" +
                (p % 2 ? "" : R"(, "Templates/C")") + "]}";
    }
    // Templates is inactive, so a search for the active node "A" finds the copy laid out on the
    // board and not the template. The card's found and lost events are wired to Ctl by node and
    // operation name, so renaming either here cuts the controller off from the card.
    return R"({"nodes": [
  {"name": "Templates", "active": false, "children": [
     {"name": "Two", "children": [)" +
           Zone("A", -0.01f) + "," + Zone("B", 0.01f) + R"(]},
     {"name": "Three", "children": [)" +
           Zone("A", -0.012f) + "," + Zone("B", 0.0f) + "," + Zone("C", 0.012f) + R"(]},
     )" + Piece("A") +
           "," + Piece("B") + "," + Piece("C") + R"(,
     {"name": "Click", "components": [{"type": "ParticleEffect", "playOnAwake": false}]}]},
  {"name": "ARCamera", "components": [{"type": "Camera"}, {"type": "ArCamera"}]},
  {"name": "puzzle", "components": [
     {"type": "ImageTarget", "targetName": "puzzle", "number": 0},
     {"type": "CustomTrackableEventHandler", "number": 0,
      "trackingFoundEvent": [{"target": "Ctl", "op": "OnTrackingFond"}],
      "trackingLostEvent": [{"target": "Ctl", "op": "OnTrackingLost"}]}]},
  {"name": "Ground", "active": false, "layer": 10,
   "components": [{"type": "BoxCollider", "size": [0.05, 0.04, 0.0002]}],
   "children": [{"name": "Board"},
     {"name": "Slot1", "position": [-0.015, -0.014, 0]}, {"name": "Slot2", "position": [0, -0.014, 0]},
     {"name": "Slot3", "position": [0.015, -0.014, 0]},
     {"name": "Win", "components": [{"type": "ParticleEffect", "playOnAwake": false}]}]},
  {"name": "Ctl", "components": [
     {"type": "PuzzleManager", "puzzleList": [)" +
           list + R"(],
      "posPuzzleParts": [)" +
           slotPaths + R"(], "puzzleParent": "Ground/Board",
      "_Ground": "Ground", "ARCamera": "ARCamera", "_Marker": "puzzle", "winParticle": "Ground/Win"},
     {"type": "CliclMoveDrop", "whatIsMoveableObject": 256, "whatIsGround": 1024,
      "particlePrefeb": "Templates/Click"}]}
]})";
}

}  // namespace

class PuzzleTest : public EngineTest {
  protected:
    void SetUp() override { Start(Scene()); }
    // Apart from SetUp so that a test can start over with another scene; call TearDown first in
    // that case. The sound controller is built before the scene loads, so it is there when the
    // puzzle first runs.
    void Start(const std::string& sceneText) {
        EngineTest::SetUp();
        services = std::make_unique<zv::AppServices>(engine(), zv::AppServicesOptions{});
        zv::CatalogueDesc d;
        d.name = "EN_AudioController";
        zv::CategoryDesc cheer{"Puzzle", 1.0f, {}};
        zv::ItemDesc right;
        right.id = "RightAnswer-EN";
        right.variants.push_back({right.id, 1.0f});
        cheer.items.push_back(right);
        d.categories = {cheer};
        zv::AudioCatalogue::ClipMap clips;
        // The clip is stored under the same id that the item's variant names, and holds 1500 zero
        // samples, so it plays silently.
        clips[right.id] =
            std::make_shared<zv::AudioClip>(right.id, 1000, 1, std::vector<float>(1500, 0.0f));
        zv::Node* cat = engine().CreateNode("EN_AudioController(Clone)");
        // The scene load below would otherwise take this node away with the old scene.
        engine().KeepAcrossLoads(cat);
        cat->AddComponent<zv::AudioController>()->Build(d, clips);
        // A static flag, which would carry a value left by an earlier test into this one.
        TriggerObject::RightAnswer = false;
        std::string error;
        ASSERT_TRUE(engine().Scenes().LoadFromText("Puzzle", sceneText, &error)) << error;
        engine().RunFrame();
        // Read after the first frame; both pointers belong to the scene just loaded and must be
        // fetched again after a restart.
        pm = PuzzleManager::Instance;
        drag = engine().FindComponent<CliclMoveDrop>();
        ASSERT_TRUE(pm && drag);
    }
    void TearDown() override {
        // The scene's components go with the engine, while the services still exist.
        engine_.reset();
        services.reset();
        EngineTest::TearDown();
    }
    // Adds the closing newline, so callers pass bare commands. A failed ASSERT leaves only this
    // helper, and the calling test carries on.
    void Run(const std::string& script) {
        ASSERT_EQ(zv::Automation::RunText(script + "\n"), 0) << script;
    }
    // Looked up afresh for each drag, because the paths change: the board hangs under the card or
    // the camera, and a piece under its slot or its zone. When no active node has the name, the
    // name itself is returned.
    std::string PathOf(const std::string& name) {
        zv::Node* n = engine().FindActive(name);
        return n ? n->Path() : name;
    }
    // Drags the piece onto the node named `onto` (a zone or another piece's slot).
    void Drop(const std::string& piece, const std::string& onto) {
        Run("drag " + PathOf(piece) + " " + PathOf(onto));
    }
    void Found() {
        Run("card P found");
        // Gives the board time to finish moving onto the card, so that positions and screen points
        // read afterwards are settled.
        engine().RunFor(0.6);
    }
    // Judged by the hierarchy alone: a placed piece has become a child of the zone named after it.
    // A piece that is missing or inactive counts as not snapped.
    bool Snapped(const std::string& piece) {
        zv::Node* n = engine().FindActive(piece);
        return n && n->Parent() && n->Parent()->name == "Target_" + piece;
    }
    std::unique_ptr<zv::AppServices> services;
    PuzzleManager* pm = nullptr;
    CliclMoveDrop* drag = nullptr;
};

TEST_F(PuzzleTest, FirstFoundLaysOutPuzzleOneAndLaterFoundsOnlyMoveTheBoard) {
    zv::Node* ground = engine().FindPath("Ground");
    // Nothing is laid out until the card is first seen.
    EXPECT_FALSE(ground->ActiveSelf());
    EXPECT_TRUE(pm->Shown().empty());
    Found();
    EXPECT_EQ(ground->Parent()->name, "puzzle");
    EXPECT_NEAR(ground->LocalScale().x, 100.0f, 1e-2);
    EXPECT_NEAR(ground->LocalEuler().x, 90.0f, 1e-2);
    ASSERT_EQ(pm->Shown().size(), 3u);  // the board and two pieces
    EXPECT_EQ(pm->Shown()[0]->name, "Two(Clone)");
    for (const char* name : {"A", "B"}) {
        zv::Node* piece = engine().FindActive(name);
        ASSERT_NE(piece, nullptr) << name;  // named exactly as the template
        // Pieces wait in their slots at 0.7 of full size.
        EXPECT_EQ(piece->LocalScale(), glm::vec3(0.7f));
        // The position 0 makes rfind a test for the prefix, so any of the slots will do.
        EXPECT_EQ(piece->Parent()->name.rfind("Slot", 0), 0u);
    }
    // Kept to compare identity: the same node must still be there after the card was lost and
    // found, not a new copy.
    const zv::Node* first = pm->Shown()[1].Get();
    Run("card P lost");
    Run("card P found");
    engine().RunFor(0.6);
    EXPECT_EQ(pm->Shown()[1].Get(), first);  // nothing laid out again
    EXPECT_EQ(pm->PuzzleNo, 1);
}

TEST_F(PuzzleTest, LostCardGlidesTheBoardInFrontOfTheCameraWhereItStaysPlayable) {
    Found();
    Run("card P lost");
    // The board changes parent as soon as the card is lost; only its position and scale take time
    // to get there.
    zv::Node* ground = engine().FindPath("ARCamera/Ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->FindChild("Win")->LocalEuler(), glm::vec3(-90, 0, 0));
    engine().RunFor(0.5);
    EXPECT_NEAR(ground->LocalPosition().z, 20.0f, 1e-2);
    EXPECT_NEAR(ground->LocalScale().x, 150.0f, 1e-2);
    // The zone is now reached through the camera's branch of the scene, and drops must work there
    // as well.
    Drop("A", "Target_A");
    EXPECT_TRUE(Snapped("A"));
    EXPECT_EQ(pm->Correct(), 1);
}

TEST_F(PuzzleTest, RightAndWrongDrops) {
    Found();
    zv::Node* a = engine().FindActive("A");
    // The position in the slot, to which a failed drop has to return the piece.
    const glm::vec3 start = a->WorldPosition();
    Drop("A", "Target_B");  // the wrong zone: back where it was picked up, at full size
    EXPECT_FALSE(Snapped("A"));
    EXPECT_NEAR(glm::distance(a->WorldPosition(), start), 0.0f, 1e-4);
    // Only the position is restored. The piece does not shrink back to the 0.7 it had when laid
    // out.
    EXPECT_EQ(a->LocalScale(), glm::vec3(1.0f));
    EXPECT_EQ(a->GetComponent<zv::SpriteRenderer>()->sortingOrder, 1);
    EXPECT_EQ(pm->Correct(), 0);
    // The wrong zone did notice the piece, so the drop was refused for its zone and not for
    // missing it.
    EXPECT_TRUE(zv::Log::Contains("Target_B Trigger with A"));

    Drop("A", "Target_A");
    ASSERT_TRUE(Snapped("A"));
    // Relative to the zone, so the piece sits exactly on its centre.
    EXPECT_EQ(a->LocalPosition(), glm::vec3(0.0f));
    // With both colliders off, the piece can not be grabbed again and the zone reacts to no other
    // piece.
    EXPECT_FALSE(a->GetComponent<zv::BoxCollider>()->Enabled());
    EXPECT_FALSE(a->Parent()->GetComponent<zv::BoxCollider>()->Enabled());
    // The flag is used up by the drop; left set, it could make the next piece's drop count as
    // right.
    EXPECT_FALSE(TriggerObject::RightAnswer);
    EXPECT_EQ(pm->Correct(), 1);
    EXPECT_EQ(pm->PuzzleNo, 1);  // one of two: not cleared
    zv::Node* fx = drag->Effect();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->Parent(), a);
    EXPECT_TRUE(fx->GetComponent<zv::ParticleEffect>()->IsPlaying());

    // A snapped piece can not be picked up again.
    Drop("A", "Target_B");
    EXPECT_TRUE(Snapped("A"));

    // The last piece of this board. The count still reads 2 right after it, because the next
    // puzzle is laid out only later.
    Drop("B", "Target_B");
    EXPECT_TRUE(Snapped("B"));
    EXPECT_EQ(drag->Effect(), fx);  // the one effect, moved on
    EXPECT_EQ(fx->Parent()->name, "B");
    EXPECT_EQ(pm->Correct(), 2);
}

TEST_F(PuzzleTest, OnlyTheLastZoneEnteredDecides) {
    Found();
    zv::Node* b = engine().FindActive("B");
    // Press on B, pass over A's zone, end on B's own zone.
    glm::vec2 p0, p1, p2;
    // Taken before the press, while the piece is still at rest in its slot.
    ASSERT_TRUE(services->ScreenPointOf(*b, p0));
    ASSERT_TRUE(services->ScreenPointOf(*engine().FindActive("Target_A"), p1));
    ASSERT_TRUE(services->ScreenPointOf(*engine().FindActive("Target_B"), p2));
    // One event per frame, so each position is seen by the physics before the next one arrives.
    auto step = [&](zv::InputEventType t, glm::vec2 p) {
        zv::Input::Push({t, p});
        engine().RunFrame();
    };
    step(zv::InputEventType::PointerMove, p0);
    step(zv::InputEventType::PointerDown, p0);
    step(zv::InputEventType::PointerMove, p1);
    // The same position once more: two frames pass over the zone before the flag is read.
    step(zv::InputEventType::PointerMove, p1);
    // B is over A's zone, which must not count as right.
    EXPECT_FALSE(TriggerObject::RightAnswer);
    step(zv::InputEventType::PointerMove, p2);
    step(zv::InputEventType::PointerMove, p2);
    EXPECT_TRUE(TriggerObject::RightAnswer);
    step(zv::InputEventType::PointerUp, p2);
    EXPECT_TRUE(Snapped("B"));

    // Through its own zone and dropped off it: back to the start.
    zv::Node* a = engine().FindActive("A");
    const glm::vec3 start = a->WorldPosition();
    ASSERT_TRUE(services->ScreenPointOf(*a, p0));
    ASSERT_TRUE(services->ScreenPointOf(*engine().FindActive("Target_A"), p1));
    step(zv::InputEventType::PointerMove, p0);
    step(zv::InputEventType::PointerDown, p0);
    step(zv::InputEventType::PointerMove, p1);
    step(zv::InputEventType::PointerMove, p1);
    EXPECT_TRUE(TriggerObject::RightAnswer);
    // Back over the slot. Leaving the zone has to clear the flag, or letting go here would count
    // as a right drop.
    step(zv::InputEventType::PointerMove, p0);
    step(zv::InputEventType::PointerMove, p0);
    EXPECT_FALSE(TriggerObject::RightAnswer);
    step(zv::InputEventType::PointerUp, p0);
    EXPECT_FALSE(Snapped("A"));
    EXPECT_NEAR(glm::distance(a->WorldPosition(), start), 0.0f, 1e-4);
}

TEST_F(PuzzleTest, ARightDropWhoseZoneIsGoneReturnsThePiece) {
    Found();
    zv::Node* a = engine().FindActive("A");
    zv::Node* zone = engine().FindActive("Target_A");
    const glm::vec3 start = a->WorldPosition();
    glm::vec2 p0, p1;
    ASSERT_TRUE(services->ScreenPointOf(*a, p0));
    ASSERT_TRUE(services->ScreenPointOf(*zone, p1));
    for (auto [t, p] : {std::pair{zv::InputEventType::PointerMove, p0},
                        {zv::InputEventType::PointerDown, p0},
                        {zv::InputEventType::PointerMove, p1},
                        {zv::InputEventType::PointerMove, p1}}) {
        zv::Input::Push({t, p});
        engine().RunFrame();
    }
    // Makes sure the drop is about to succeed, so that the rename alone is what makes it fail.
    ASSERT_TRUE(TriggerObject::RightAnswer);
    zone->name = "Renamed";  // no "Target_A" left in the scene
    zv::Input::Push({zv::InputEventType::PointerUp, p1});
    engine().RunFrame();
    // The flag is cleared by a failed drop too, and the piece is let go rather than kept in hand.
    EXPECT_FALSE(TriggerObject::RightAnswer);
    EXPECT_NEAR(glm::distance(a->WorldPosition(), start), 0.0f, 1e-4);
    EXPECT_EQ(pm->Correct(), 0);
    EXPECT_EQ(drag->objTransform.Get(), nullptr);
}

TEST_F(PuzzleTest, TapOnEmptySpaceHoldsNothing) {
    Found();
    // A corner of the screen with no piece under it. Press and release must leave no object held,
    // or a later move would drag it.
    services->Tap({2, 2});
    EXPECT_FALSE(drag->moveableObjectGrabbed);
    EXPECT_EQ(drag->objTransform.Get(), nullptr);
    EXPECT_EQ(pm->Correct(), 0);
}

TEST_F(PuzzleTest, ClearedPuzzlesFollowInOrderAndWrapAfterTen) {
    Found();
    zv::Node* fx = nullptr;
    for (int p = 1; p <= 10; ++p) {
        ASSERT_EQ(pm->PuzzleNo, p);
        const std::vector<std::string> pieces =
            p % 2 ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"A", "B", "C"};
        // One more than the pieces, for the board itself.
        ASSERT_EQ(pm->Shown().size(), pieces.size() + 1);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            // The effect went with the last piece of the previous puzzle; it is made again.
            if (k == 0) {
                // On the first puzzle no effect has been made yet. On later ones it was a child of
                // the last placed piece and was destroyed with it.
                EXPECT_EQ(drag->Effect(), nullptr);
            }
            Drop(pieces[k], "Target_" + pieces[k]);
            ASSERT_TRUE(Snapped(pieces[k])) << "puzzle " << p << " piece " << pieces[k];
            ASSERT_NE(drag->Effect(), nullptr);
            // Within one puzzle the same effect is handed on from piece to piece. fx still holds
            // the previous puzzle's pointer at k = 0, so it is compared only from the second piece
            // on.
            if (k > 0) {
                EXPECT_EQ(drag->Effect(), fx);
            }
            fx = drag->Effect();
            // Holds after the last piece as well: the number changes only once the win effect has
            // run.
            EXPECT_EQ(pm->PuzzleNo, p) << "cleared too early";
        }
        if (p == 1) {
            ASSERT_FALSE(zv::Audio::PlayingIds().empty());
            EXPECT_EQ(zv::Audio::PlayingIds().front(), "RightAnswer-EN");
        }
        zv::ParticleEffect* win = pm->winParticle.Get();
        // The win effect starts about one second after the last drop: still off at 0.9 s and on at
        // 1.1 s. By 3.1 s it is over and the next puzzle is in place, which the top of the loop
        // checks.
        engine().RunFor(0.9);
        EXPECT_FALSE(win->IsPlaying());
        engine().RunFor(0.2);
        EXPECT_TRUE(win->IsPlaying());
        engine().RunFor(2.0);
        EXPECT_FALSE(win->IsPlaying());
        // The old board and pieces are gone before the new ones appear.
        for (auto* n : pm->puzzleParent.Get()->Children())
            EXPECT_NE(n->name, p % 2 ? "Two(Clone)" : "Three(Clone)");
        engine().RunFrame();
    }
    // After the tenth puzzle the count starts again at 1, with a two-piece board.
    EXPECT_EQ(pm->PuzzleNo, 1);
    EXPECT_EQ(pm->Shown()[0]->name, "Two(Clone)");
    // Only the current board is left; the pieces hang under the slots, not here.
    EXPECT_EQ(pm->puzzleParent.Get()->ChildCount(), 1u);
}

// With fewer slots than pieces only as many pieces are laid out; placing those clears it.
TEST_F(PuzzleTest, APuzzleWithMorePiecesThanSlotsClearsWhenThoseLaidOutArePlaced) {
    // SetUp has already started the scene with three slots, so that one is taken down before
    // starting another. The framework's own TearDown then deals with the second.
    TearDown();
    Start(Scene(2));
    Found();
    for (const char* piece : {"A", "B"}) Drop(piece, std::string("Target_") + piece);
    engine().RunFor(3.1);  // puzzle 1 cleared, puzzle 2 laid out: three pieces, two slots
    ASSERT_EQ(pm->PuzzleNo, 2);
    std::vector<std::string> shown;
    // Collects whichever pieces got a slot, so the test does not depend on which two of the three
    // were chosen.
    for (const char* piece : {"A", "B", "C"})
        if (engine().FindActive(piece)) shown.push_back(piece);
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& piece : shown) Drop(piece, "Target_" + piece);
    // The cheer is the sign that the puzzle counts as cleared with two of its three pieces placed.
    // A controller that waited for the number of parts would stay silent here and never move on.
    EXPECT_EQ(zv::Audio::PlayingIds(), std::vector<std::string>{"RightAnswer-EN"});
    engine().RunFor(1.1);
    EXPECT_TRUE(pm->winParticle.Get()->IsPlaying());
    // Together with the 1.1 s above this is 3.2 s, past the point where the next puzzle is laid
    // out.
    engine().RunFor(2.1);
    EXPECT_EQ(pm->PuzzleNo, 3);
}

// The app's own Puzzle scene: every one of the ten boards can be finished by dragging each
// piece onto its place, on the card, and the eleventh board is the first again.
TEST(PuzzleScene, EveryBoardCanBeSolved) {
    TestFolders folders("puzzle-scene");
    zv::Engine engine;
    zv::AppServices services(engine, zv::AppServicesOptions{});
    // This test does not go through the fixture's Start, so it resets the static flag itself.
    TriggerObject::RightAnswer = false;
    ASSERT_TRUE(engine.Scenes().Load("Puzzle"));
    engine.RunFrame();
    PuzzleManager* pm = PuzzleManager::Instance;
    ASSERT_NE(pm, nullptr);
    // The loop below indexes the list up to 9, so a shorter list has to stop the test here.
    ASSERT_EQ(pm->puzzleList.size(), 10u);
    ASSERT_EQ(zv::Automation::RunText("card P found\nwait 0.6\n"), 0);
    for (int p = 1; p <= 10; ++p) {
        ASSERT_EQ(pm->PuzzleNo, p);
        // PuzzleNo counts from 1 and the list from 0: puzzle 1 is entry 0, and the puzzle before p
        // is entry p - 2.
        const auto& parts = pm->puzzleList[static_cast<std::size_t>(p - 1)].parts;
        if (p > 1) {  // never fewer pieces than the one before
            EXPECT_GE(parts.size(), pm->puzzleList[static_cast<std::size_t>(p - 2)].parts.size());
        }
        for (const auto& tpl : parts) {
            // Works because a laid out piece keeps its template's name, and its zone has that name
            // after "Target_".
            zv::Node* piece = engine.FindActive(tpl->name);
            zv::Node* zone = engine.FindActive("Target_" + tpl->name);
            ASSERT_TRUE(piece && zone) << "puzzle " << p << ": " << tpl->name;
            ASSERT_EQ(zv::Automation::RunText("drag " + piece->Path() + " " + zone->Path() + "\n"),
                      0);
            // Compares with the very zone found above. A piece that went back to its slot has
            // another parent and stops the test, naming the puzzle and the piece.
            ASSERT_EQ(piece->Parent(), zone)
                << "puzzle " << p << ": " << tpl->name << " did not snap";
        }
        // Long enough for the win effect to end and the next board to appear, which the check at
        // the top of the loop needs.
        ASSERT_EQ(zv::Automation::RunText("wait 3.2\n"), 0);
    }
    EXPECT_EQ(pm->PuzzleNo, 1);
    // The first board is complete again: its pieces and the board itself.
    EXPECT_EQ(pm->Shown().size(), pm->puzzleList[0].parts.size() + 1);
}

// What a child sees of the objects to count, measured in an id pass of the renderer: every card
// 1-10 of both editions counted, every quiz question and every exercise, while asked in front
// of the back and the front camera (an exercise also before any is taken away) and on the
// answer card 1 s after the right answer, with the card at tilts of 0, 30 and 55 degrees and
// turned 0, 90, 180 and 270 degrees about itself, covering a quarter of a 1280 x 720 frame.
// Each object must be whole on screen, show 70 % of its own silhouette, stand 3 px clear of its
// neighbours and 40 px tall across its row, and look no darker than a mid grey. A contact sheet
// per card, question and exercise is written for people to look at (ContactSheetFolder).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "EngineFixture.h"
#include "Sight.h"
#include "activities/account/AccountManager.h"
#include "activities/numbers/Numbers.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/core/Camera.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/render/Particles.h"
#include "platform/render_scene/DisplaySystem.h"
#include "platform/render_scene/Renderers.h"
#include "platform/scene/SceneManager.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/tracker_scene/ScriptedBackend.h"

namespace fs = std::filesystem;

namespace {

constexpr float kTilts[] = {0, 30, 55};
constexpr float kTurns[] = {0, 90, 180, 270};
constexpr glm::vec2 kCardSize{30, 40};  // engine units: the markers' cardWidth, 3:4

std::string MarkerName(int edition, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "target%d_%02d", edition, n);
    return name;
}

class ObjectsInView : public ::testing::Test {
  protected:
    void Open(const std::string& scene) {
        zv::AppServicesOptions o;
        o.display = true;
        o.camera = "scripted";
        services_ = std::make_unique<zv::AppServices>(engine_, o);
        ASSERT_NE(services_->Display(), nullptr) << "no headless GL";
        scripted_ = dynamic_cast<zv::ScriptedBackend*>(&services_->Ar().Backend());
        ASSERT_NE(scripted_, nullptr);
        sight_ = std::make_unique<Sight>(*services_);
        // The view as the app has it with the virtual camera's pictures (640 x 480, 60 degrees
        // across, cut to 16:9): what the objects in front of the camera must fit.
        scripted_->SetPictureIntrinsics(zv::CameraIntrinsics::FromHorizontalFov(640, 480));
        services_->Display()->SetDrawEveryFrame(false);  // only what is measured is drawn
        ASSERT_TRUE(engine_.Scenes().Load(scene));
        engine_.RunFor(1.5);
        // The printed card under the content, for the pictures only: the tracker's camera
        // picture is not there with the scripted tracker.
        for (int n = 1; n <= 10; ++n) {
            zv::Node* card = engine_.FindPath("Cards/Card" + std::to_string(n));
            ASSERT_NE(card, nullptr);
            zv::Node* pic = engine_.ActiveScene()->CreateNode("CardPicture", card);
            auto* r = pic->AddComponent<zv::MeshRenderer>();
            r->shape = "plane";
            r->size = {kCardSize.x, 0, kCardSize.y};
            r->lit = false;
            r->doubleSided = true;
        }
        fs::create_directories(ContactSheetFolder());
    }

    // Only the card in view is drawn: the others keep their last pose.
    void ShowPrinted(int edition, int n) {
        for (int k = 1; k <= 10; ++k) {
            zv::Node* pic = engine_.FindPath("Cards/Card" + std::to_string(k) + "/CardPicture");
            pic->SetActive(k == n);
            pic->GetComponent<zv::MeshRenderer>()->mainTexture =
                "deck/" + MarkerName(edition, k) + ".png";
        }
    }

    // Puts the card where it covers a quarter of the frame at this tilt and turn (seen or not:
    // the placement is measured, not the card node).
    void Place(int edition, int n, float tilt, float turn) {
        const std::string name = MarkerName(edition, n);
        zv::Camera* cam = zv::Camera::Main();
        const glm::mat4 camWorld = glm::translate(glm::mat4(1.0f), cam->node().WorldPosition()) *
                                   glm::mat4_cast(cam->node().WorldRotation());
        float distance = 2.0f;
        const glm::vec2 screen(1280, 720);
        for (int i = 0; i < 5; ++i) {
            scripted_->SetPlacement(name, 0, 0, distance, tilt, turn);
            glm::mat4 pose = scripted_->PlacementPose(name);
            pose[3] = glm::vec4(glm::vec3(pose[3]) * kCardSize.x, 1.0f);  // the card's width
            glm::vec2 q[4];
            const glm::vec2 corner[4] = {
                {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (int k = 0; k < 4; ++k) {
                const glm::vec3 local(corner[k].x * kCardSize.x, 0, corner[k].y * kCardSize.y);
                const glm::vec3 p =
                    cam->WorldToScreenPoint(glm::vec3(camWorld * pose * glm::vec4(local, 1)));
                q[k] = {p.x, p.y};
            }
            float area = 0;
            for (int k = 0; k < 4; ++k)
                area += q[k].x * q[(k + 1) % 4].y - q[(k + 1) % 4].x * q[k].y;
            area = std::abs(area) * 0.5f;
            distance *= std::sqrt(area / (0.25f * screen.x * screen.y));
        }
        services_->Ar().BeginFrame();  // a card in view takes its place now
    }

    // The Numbers scene with its first question asked.
    void AskFirstQuestion(zivrel::QuizModeHandler*& quiz) {
        ASSERT_NO_FATAL_FAILURE(Open("Numbers"));
        quiz = zivrel::QuizModeHandler::Instance;
        ASSERT_NE(quiz, nullptr);
        // The first press plays the instruction, the second asks at once.
        ASSERT_EQ(zv::Automation::RunText("tap Canvas/panelButtons/btnQuestion\n"
                                          "tap Canvas/panelButtons/btnQuestion\n"),
                  0);
    }

    // Every pose of card n: measured, a tile each on the sheet, faults collected.
    void LookAtEveryPose(int edition, int n, const std::vector<zv::Node*>& objects,
                         ContactSheet& sheet, const std::string& what) {
        for (float tilt : kTilts)
            for (float turn : kTurns) {
                Place(edition, n, tilt, turn);
                const auto t0 = std::chrono::steady_clock::now();
                SceneSight s = sight_->Look(objects);
                lookSeconds_ +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                zv::Node* card = engine_.FindPath("Cards/Card" + std::to_string(n));
                sheet.Add(s.picture, CardBox(*card, kCardSize, {1280, 720}), !s.faults.empty());
                Record(what + ", tilt " + std::to_string(static_cast<int>(tilt)) + ", turn " +
                           std::to_string(static_cast<int>(turn)),
                       s);
            }
    }

    // The objects as they are now, in front of the camera: measured, a tile on the sheet.
    void LookInFront(const std::vector<zv::Ref<zv::Node>>& shown, ContactSheet& sheet,
                     const std::string& what) {
        std::vector<zv::Node*> objects;
        for (auto& r : shown) objects.push_back(r.Get());
        SceneSight s = sight_->Look(objects);
        sheet.Add(s.picture, {}, !s.faults.empty());
        Record(what, s);
    }

    // Objects of a question or an exercise: in front of the back camera as they are now and
    // turned for the front camera, then on the answer card 1 s after it is shown, at every
    // pose; one sheet for it all (its first row may hold tiles already).
    void AskedAndAnswered(const std::vector<zv::Ref<zv::Node>>& shown, int edition, int answer,
                          const std::string& what, const std::string& sheetName,
                          ContactSheet sheet = ContactSheet()) {
        std::vector<zv::Node*> objects;
        for (auto& r : shown) objects.push_back(r.Get());
        LookInFront(shown, sheet, what + " asked");
        ASSERT_EQ(
            zv::Automation::RunText("tap Canvas/panelButtons/CameraControls/btnFront\nwait 1.2\n"),
            0);
        LookInFront(shown, sheet, what + " asked, front camera");
        ASSERT_EQ(zv::Automation::RunText(
                      "tap Canvas/panelButtons/CameraControls/btnBackCam\nwait 1.2\n"),
                  0);
        while (sheet.Count() % 4) sheet.Skip();
        ShowPrinted(edition, answer);
        Place(edition, answer, 30, 0);
        scripted_->SetStatus(MarkerName(edition, answer), answer, zv::TrackingStatus::TRACKED);
        engine_.RunFor(1.0);
        LookAtEveryPose(edition, answer, objects, sheet, what + " answered");
        sheet.Save(ContactSheetFolder() + "/" + sheetName + ".png");
        scripted_->SetStatus(MarkerName(edition, answer), answer, zv::TrackingStatus::NO_POSE);
        engine_.RunFrames(2);
    }

    // Every view's faults, and with SIGHT_MARGINS set its closest calls (for tuning layouts).
    void Record(const std::string& where, const SceneSight& s) {
        ++looks_;
        if (std::getenv("SIGHT_MARGINS")) {
            int gap = 99, tall = 9999;
            double visible = 1, lum = 1;
            for (const auto& o : s.objects) {
                gap = std::min(gap, o.gap);
                tall = std::min(tall, o.tall);
                visible = std::min(visible, o.visible);
                lum = std::min(lum, o.luminance);
            }
            std::printf("%-44s gap %2d  tall %3d  seen %3.0f %%  lum %.2f\n", where.c_str(), gap,
                        tall, 100 * visible, lum);
        }
        for (const auto& f : s.faults) faults_.push_back(where + ": " + f);
    }

    void Report() {
        std::printf("%d views measured in %.1f s, %zu faults\n", looks_, lookSeconds_,
                    faults_.size());
        for (std::size_t i = 0; i < faults_.size() && i < 60; ++i) ADD_FAILURE() << faults_[i];
        EXPECT_TRUE(faults_.empty())
            << faults_.size() << " faults; contact sheets in " << ContactSheetFolder();
    }

    TestFolders folders_{"objects-in-view"};
    zv::Engine engine_;
    std::unique_ptr<zv::AppServices> services_;
    zv::ScriptedBackend* scripted_ = nullptr;
    std::unique_ptr<Sight> sight_;
    std::vector<std::string> faults_;
    int looks_ = 0;
    double lookSeconds_ = 0;
};

}  // namespace

class EveryCardCounted : public ObjectsInView, public ::testing::WithParamInterface<int> {};

// Edition 2 is the Hebrew deck: its markers are the active ones under Hebrew.
TEST_P(EveryCardCounted, AtEveryPose) {
    const int edition = GetParam();
    zv::Prefs::SetString("CurrentLanguage", edition == 2 ? "HB" : "EN");
    ASSERT_NO_FATAL_FAILURE(Open("Numbers"));
    auto* count = zivrel::CountModeHandler::Instance;
    ASSERT_NE(count, nullptr);
    {
        for (int n = 1; n <= 10; ++n) {
            SCOPED_TRACE("card " + std::to_string(n) + " of edition " + std::to_string(edition));
            const std::string name = MarkerName(edition, n);
            ShowPrinted(edition, n);
            Place(edition, n, 30, 0);
            scripted_->SetStatus(name, n, zv::TrackingStatus::TRACKED);
            ASSERT_TRUE(engine_.RunUntil(
                [&] { return count->_objActive.size() == static_cast<std::size_t>(n) + 1; }, 30));
            engine_.RunFor(1.5);  // the last one has popped in
            std::vector<zv::Node*> objects;
            for (std::size_t i = 1; i < count->_objActive.size(); ++i)
                objects.push_back(count->_objActive[i].Get());
            ContactSheet sheet;
            LookAtEveryPose(edition, n, objects, sheet,
                            "card " + std::to_string(n) + " ed. " + std::to_string(edition));
            sheet.Save(ContactSheetFolder() + "/count_" + name + ".png");
            scripted_->SetStatus(name, n, zv::TrackingStatus::NO_POSE);
            engine_.RunFrames(2);
        }
    }
    Report();
}

INSTANTIATE_TEST_SUITE_P(Editions, EveryCardCounted, ::testing::Values(1, 2));

TEST_F(ObjectsInView, EveryQuizQuestionAskedAndAnswered) {
    zivrel::QuizModeHandler* quiz = nullptr;
    ASSERT_NO_FATAL_FAILURE(AskFirstQuestion(quiz));
    std::set<std::string> asked;
    const std::size_t questions = quiz->_QuizList.size();
    for (std::size_t k = 0; k < questions; ++k) {
        if (k > 0) {
            ASSERT_EQ(zv::Automation::RunText("tap Canvas/panelButtons/btnQuestion\n"), 0);
        }
        const auto& q = quiz->_QuizList[static_cast<std::size_t>(quiz->qNo - 1)];
        SCOPED_TRACE("question " + q.Index);
        asked.insert(q.Index);
        std::size_t total = 0;
        for (const auto& row : q.objType) total += row.objTextures.size();
        ASSERT_TRUE(engine_.RunUntil([&] { return quiz->_objActive.size() == total; }, 30));
        engine_.RunFor(1.2);
        AskedAndAnswered(quiz->_objActive, 1, q.answer, "question " + q.Index, "quiz_" + q.Index);
    }
    EXPECT_EQ(asked.size(), questions);
    Report();
}

TEST_F(ObjectsInView, EveryExerciseAskedAndAnswered) {
    zv::Prefs::SetString("CurrentLanguage", "HB");  // the Hebrew deck's cards answer
    ASSERT_NO_FATAL_FAILURE(Open("Account"));
    auto* am = zivrel::AccountManager::Instance;
    ASSERT_NE(am, nullptr);
    ASSERT_EQ(zv::Automation::RunText("tap Canvas/panelButtons/btnStart\n"), 0);
    std::set<std::string> asked;
    const std::size_t exercises = am->_QuizList.size();
    for (std::size_t k = 0; k < exercises; ++k) {
        // After a right answer the next exercise comes by itself, 5 s later.
        if (k > 0) {
            const int before = am->qNo;
            ASSERT_TRUE(engine_.RunUntil([&] { return am->qNo != before; }, 10));
        }
        const auto& ex = am->_QuizList[static_cast<std::size_t>(am->qNo - 1)];
        SCOPED_TRACE("exercise " + ex.Index);
        asked.insert(ex.Index);
        engine_.RunFrame();
        ContactSheet sheet;
        if (!ex.objToRemove.empty()) {
            // All of them out, before any is taken away.
            std::size_t total = 0;
            for (const auto& row : ex.objType) total += row.objTextures.size();
            ASSERT_TRUE(engine_.RunUntil([&] { return am->_objActive.size() == total; }, 40));
            engine_.RunFor(0.8);
            ASSERT_EQ(am->_objActive.size(), total);
            LookInFront(am->_objActive, sheet, "exercise " + ex.Index + " while created");
        }
        ASSERT_TRUE(engine_.RunUntil([&] { return !am->IsCreating(); }, 40));
        engine_.RunFor(0.6);
        AskedAndAnswered(am->_objActive, 2, ex.answer, "exercise " + ex.Index,
                         "exercise_" + ex.Index, sheet);
    }
    EXPECT_EQ(asked.size(), exercises);
    Report();
}

// Each counted object pops in small and grows past its size, and hops while its number is said.
TEST_F(ObjectsInView, CountedObjectsPopInAndHopAsTheirNumberIsSaid) {
    ASSERT_NO_FATAL_FAILURE(Open("Numbers"));
    auto* count = zivrel::CountModeHandler::Instance;
    ASSERT_NE(count, nullptr);
    Place(1, 3, 0, 0);
    scripted_->SetStatus(MarkerName(1, 3), 3, zv::TrackingStatus::TRACKED);
    ASSERT_TRUE(engine_.RunUntil([&] { return count->_objActive.size() == 2; }, 10));
    zv::Node* first = count->_objActive[1].Get();
    std::vector<Outline> seen;
    for (int f = 0; f < 18; ++f) {  // 1.2 s at 15 frames a second
        seen.push_back(sight_->Alone(first));
        engine_.RunFrame();
    }
    const Outline& settled = seen.back();
    int biggest = 0;
    float highest = settled.centre.y;
    for (std::size_t f = 0; f < seen.size(); ++f) {
        biggest = std::max(biggest, seen[f].pixels);
        if (f >= 6) highest = std::min(highest, seen[f].centre.y);  // once it has popped in
    }
    EXPECT_LT(seen[0].pixels, settled.pixels / 2);  // born small
    EXPECT_GT(biggest, settled.pixels * 1.1);       // past its size, then back
    EXPECT_LT(highest, settled.centre.y - 8.0f);    // up in a hop (screen y grows downwards)
}

// A wrong card: the question's objects shake their heads. The right one: 1 s later, on the card,
// they jump and a burst of stars goes up over them.
TEST_F(ObjectsInView, AWrongCardShakesTheObjectsTheRightOneMakesThemJumpUnderStars) {
    zivrel::QuizModeHandler* quiz = nullptr;
    ASSERT_NO_FATAL_FAILURE(AskFirstQuestion(quiz));
    const auto& q = quiz->_QuizList[static_cast<std::size_t>(quiz->qNo - 1)];
    std::size_t total = 0;
    for (const auto& row : q.objType) total += row.objTextures.size();
    ASSERT_TRUE(engine_.RunUntil([&] { return quiz->_objActive.size() == total; }, 30));
    engine_.RunFor(1.5);
    zv::Node* first = quiz->_objActive[0].Get();
    // How far it goes to the side over 0.6 s (the idle sway hardly moves it).
    auto sideways = [&] {
        const float start = sight_->Alone(first).centre.x;
        float most = 0;
        for (int f = 0; f < 9; ++f) {
            engine_.RunFrame();
            most = std::max(most, std::abs(sight_->Alone(first).centre.x - start));
        }
        return most;
    };
    const float quiet = sideways();
    const int wrong = q.answer % 10 + 1;
    Place(1, wrong, 30, 0);
    scripted_->SetStatus(MarkerName(1, wrong), wrong, zv::TrackingStatus::TRACKED);
    const float shaking = sideways();
    EXPECT_GT(shaking, quiet + 4) << "quiet " << quiet << " px, after the wrong card " << shaking;
    scripted_->SetStatus(MarkerName(1, wrong), wrong, zv::TrackingStatus::NO_POSE);
    engine_.RunFor(0.5);

    Place(1, q.answer, 30, 0);
    scripted_->SetStatus(MarkerName(1, q.answer), q.answer, zv::TrackingStatus::TRACKED);
    engine_.RunFor(1.0);
    const Outline landed = sight_->Alone(first);
    float highest = landed.centre.y;
    int stars = 0;
    for (int f = 0; f < 10; ++f) {
        engine_.RunFrame();
        highest = std::min(highest, sight_->Alone(first).centre.y);
        for (auto* fx : engine_.FindComponents<zv::ParticleEffect>())
            if (fx->node().name.rfind("StarBurst", 0) == 0 && fx->System())
                stars = std::max(stars, fx->System()->Count());
    }
    EXPECT_LT(highest, landed.centre.y - 10.0f);  // up in a jump
    EXPECT_GT(stars, 20);
}

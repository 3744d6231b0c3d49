/*
 * Runs a quiz answered with numbers: rows of cloned objects appear one by one under a content
 * root, and a detected number is taken as the answer. CreateObjects clears the old question and
 * starts CreateObjectsCo, which holds isCreating true while it builds, so that no answer counts
 * meanwhile. OnTrackingFound compares the number with the answer and, on a match, schedules the
 * celebration, ResetParent and NextQuestion, which leads back to CreateObjects. The next and
 * previous buttons join the same path. These steps share qNo, a 1-based place in the shuffled
 * _QuizList, and _objActive, the objects on show.
 */
#include "activities/account/AccountManager.h"

#include "activities/common/ContentAnchor.h"
#include "activities/interaction/Lively.h"
#include "content/Languages.h"
#include "content/Narration.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/core/Registry.h"
#include "platform/render_scene/Renderers.h"
#include "platform/scene/SceneManager.h"
#include "platform/tween/Tween.h"

namespace zivrel {

AccountManager* AccountManager::Instance = nullptr;

namespace {
std::string Lang() {
    return languages::Current("EN");
}
const glm::vec3 kParked{0, -0.2f, 2.5f};  // the content root under the AR camera, back camera
}  // namespace

void AccountManager::OnCreate() {
    zv::Time::SetVSync(false);
    zv::Time::SetTargetFrameRate(15);
    Instance = this;
    maxObjectByLine = 5;
}

void AccountManager::OnDestroy() {
    // Another instance may have taken over the pointer in its own OnCreate; it must not be cleared
    // then.
    if (Instance == this) Instance = nullptr;
    StopSceneAudio();
}

void AccountManager::Start() {
    qNo = 1;
    if (auto* b = btnStart.Get()) b->SetActive(true);
    if (auto* b = btnPrev.Get()) b->SetActive(false);
    if (auto* b = btnNext.Get()) b->SetActive(false);
    // CallLater takes the method by name. The names used in this class also appear as ZV_OP
    // entries at the end, so a rename has to change both.
    CallLater("PlayMusic", 1.0);
    ShuffleList();
    CallLater("GetGroundPlan", 1.0);
}

void AccountManager::ShuffleList() {
    zv::Random::Shuffle(_QuizList);
}

void AccountManager::PlayMusic() {
    PlayMusicAfterNarration();
}

void AccountManager::GetGroundPlan() {
    if (zv::Node* cam = _ARCamera.Get())
        cam->Walk([&](zv::Node& n) {
            // The first match wins, and a plane already found is kept. To search again,
            // videoBackgroundPlane has to be cleared first.
            if (!videoBackgroundPlane && n.FindComponent("VideoBackground"))
                videoBackgroundPlane = &n;
        });
}

void AccountManager::DestroyShown() {
    for (auto& r : _objActive) zv::DestroyNow(r.Get());
    _objActive.clear();
}

void AccountManager::CreateObjects() {
    if (auto* b = btnStart.Get()) b->SetActive(false);
    if (auto* b = btnPrev.Get()) b->SetActive(true);
    if (auto* b = btnNext.Get()) b->SetActive(true);
    // Sequences stop before the objects go: a CreateObjectsCo still running would add clones of
    // the old question to the emptied list.
    StopAllSequences();
    zv::Audio::StopCategory("QUIZ Account Exercises", 0.0);
    DestroyShown();
    if (_QuizList.empty()) return;
    StartSequence("CreateObjectsCo", CreateObjectsCo(qNo, 0));
}

// Builds row t of a question, then starts itself again for row t + 1. Only the last row goes on to
// the end, where isCreating is cleared and answers begin to count.
zv::Sequence AccountManager::CreateObjectsCo(int question, int t) {
    AccountObjects& q = _QuizList[static_cast<std::size_t>(question - 1)];
    const ObjectType& row = q.objType[static_cast<std::size_t>(t)];
    // The texture list also sets how many objects the row has; an empty entry still counts as one.
    const int n = static_cast<int>(row.objTextures.size());
    isCreating = true;
    if (t == 0) {
        PlayNarration("Exercises_" + q.Index + "-" + Lang());
        PausePlayMusic();
    }
    // Centres the row on x = 0: four objects with a gap of 1 stand at -1.5, -0.5, 0.5 and 1.5.
    float x = row.xGap * static_cast<float>(1 - n) * 0.5f;
    for (int k = 0; k < n; ++k) {
        // Row t uses prefab t, or the first prefab when there are fewer prefabs than rows: with
        // one prefab and three rows, all three use it.
        const zv::Node* templ = q.prfbObject.size() > static_cast<std::size_t>(t)
                                    ? q.prfbObject[static_cast<std::size_t>(t)].Get()
                                    : (q.prfbObject.empty() ? nullptr : q.prfbObject[0].Get());
        if (zv::Node* obj = zv::Clone(templ, _perent.Get())) {
            obj->SetLocalPosition({x, row.yPos, 0});
            _objActive.push_back(obj);
            if ((obj->name == "Pencil(Clone)" || obj->name == "Baloon(Clone)") &&
                obj->ChildCount() > 0)
                if (auto* anim = obj->Child(0)->GetComponentInChildren<zv::Animation>(true))
                    anim->Stop();
            const std::string& tex = row.objTextures[static_cast<std::size_t>(k)];
            // An empty name keeps the prefab's own texture, and nodes named Static keep theirs in
            // any case.
            if (!tex.empty())
                for (auto* r : obj->GetComponentsInChildren<zv::SkinnedMeshRenderer>(false))
                    if (r->node().name != "Static") r->SetMainTexture(tex);
        }
        // Advances even when no clone was made, so the other objects keep their places.
        x += row.xGap;
        co_await zv::Wait(0.5);
    }
    co_await zv::Wait(1.0);
    if (t + 1 < static_cast<int>(q.objType.size())) {
        // isCreating stays true across this handover, so a number seen between two rows is
        // ignored.
        StartSequence("CreateObjectsCo", CreateObjectsCo(qNo, t + 1));
        co_return;
    }
    // A join question leaves all its objects on show; the others go on to take some away.
    if (q.isJoin) {
        isCreating = false;
        co_return;
    }
    co_await zv::Wait(1.0);
    // Only the length of objToRemove is used. With five objects and a length of 3, the first,
    // fifth and second go, leaving the third and fourth.
    const int m = static_cast<int>(_QuizList[static_cast<std::size_t>(qNo - 1)].objToRemove.size());
    for (int j = 0; j < m && !_objActive.empty(); ++j) {
        // Taken away from both ends in turn: first, last, first...
        if (j % 2 == 0) {
            zv::DestroyNow(_objActive.front().Get());
            _objActive.erase(_objActive.begin());
        } else {
            zv::DestroyNow(_objActive.back().Get());
            _objActive.pop_back();
        }
        co_await zv::Wait(0.5);
    }
    isCreating = false;
}

void AccountManager::OnTrackingFound(int number) {
    if ((btnStart && btnStart->ActiveSelf()) || isCreating) return;
    const AccountObjects& q = _QuizList[static_cast<std::size_t>(qNo - 1)];
    if (number != q.answer) {
        ShakeAll(_objActive);
        PlayNarration("WrongAnswer-" + Lang());
        PausePlayMusic();
        return;
    }
    // Numbers count from 1 and the list from 0, so number 7 takes entry 6; a number outside the
    // list gives null.
    zv::Node* target = number >= 1 && number <= static_cast<int>(_NumberPerent.size())
                           ? _NumberPerent[static_cast<std::size_t>(number - 1)].Get()
                           : nullptr;
    if (zv::Node* root = _perent.Get()) {
        root->SetParent(target, false);
        // The content root glides to the origin of its new parent within a second and stays there
        // until ResetParent takes it back.
        zv::Tween::MoveLocal(root, {0, 0, 0}, 1.0);
        zv::Tween::RotateLocal(root, {0, 0, 0}, 1.0);
    }
    CallLater("PlayWinParticals", 1.0);
    CallLater("Cheer", 1.0);
    CallLater("ResetParent", 5.0);
    CallLater("NextQuestion", 5.0);
    PlayNarration("RightAnswer-" + Lang());
    PausePlayMusic();
}

void AccountManager::PlayWinParticals() {
    if (auto* fx = _WinParticles.Get()) fx->Play();
}

void AccountManager::Cheer() {
    zivrel::Cheer(_objActive, _perent.Get(), _StarBurst.Get(), ARCamera.Get());
}

void AccountManager::ResetParent() {
    if (zv::Node* root = _perent.Get()) {
        root->SetParent(ARCamera.Get(), false);
        // Uses the side last stored by ChangeDir. For the front camera, the parked y of -0.2
        // becomes 0.2 and the root is turned 180 degrees about z. This also cancels any glide
        // still under way.
        PlaceForCamera(*root, isDirFront, kParked);
    }
    if (auto* fx = _WinParticles.Get()) fx->Stop();
}

void AccountManager::NextQuestion() {
    // A button pressed during the five-second delay may already have started another question,
    // which must not be skipped.
    if (isCreating) return;
    DestroyShown();
    if (qNo >= static_cast<int>(_QuizList.size())) {
        ShuffleList();
        qNo = 1;
    } else {
        ++qNo;
    }
    CreateObjects();
}

// Unlike NextQuestion, this does not wait for isCreating: CreateObjects stops the question being
// built and starts the new one.
void AccountManager::BtnNext() {
    if (qNo >= static_cast<int>(_QuizList.size())) {
        ShuffleList();
        qNo = 1;
    } else {
        ++qNo;
    }
    // After a right answer the root may still hang under a number, so it goes back to the camera
    // before new objects are added.
    ResetParent();
    CreateObjects();
}

void AccountManager::BtnPrev() {
    if (qNo <= 1) {
        ShuffleList();
        qNo = 16;
    } else {
        --qNo;
    }
    ResetParent();
    CreateObjects();
}

void AccountManager::BtnBack() {
    zv::Engine::Get().Scenes().Load("Home");
}

void AccountManager::PausePlayMusic() {
    PauseMusicBehindNarration();
}

void AccountManager::ChangeDir(bool isFront) {
    isDirFront = isFront;
    // Before the plane is found (the scene's first second) only the plane is skipped.
    TurnPicture(videoBackgroundPlane.Get(), isFront);
    if (zv::Node* root = _perent.Get()) PlaceForCamera(*root, isFront, kParked);
    StartSequence("ChangeCameraRotation", ChangeCameraRotation(isFront));
}

zv::Sequence AccountManager::ChangeCameraRotation(bool isFront) {
    co_await zv::Wait(1.0);
    TurnPicture(videoBackgroundPlane.Get(), isFront);
    // GetGroundPlan fills only an empty handle, so without this line the old plane would be kept.
    videoBackgroundPlane = nullptr;
    GetGroundPlan();
    LogPictureTurn(videoBackgroundPlane.Get(), isFront);
}

// The records go from the inside out: ObjectType is the element of objType in AccountObjects,
// which is the element of _QuizList.
ZV_RECORD(AccountManager::ObjectType, ZV_FIELD(xGap) ZV_FIELD(yPos) ZV_FIELD(objTextures))
// clang-format off
ZV_RECORD(AccountManager::AccountObjects,
    ZV_FIELD(Index)
    ZV_FIELD(answer)
    ZV_FIELD(isJoin)
    ZV_FIELD(typeIndex)
    ZV_FIELD(objToRemove)
    ZV_FIELD(prfbObject)
    ZV_FIELD(objType))
ZV_REGISTER(AccountManager,
    ZV_FIELD(_NumberPerent)
    ZV_FIELD(_QuizList)
    ZV_FIELD(_perent)
    ZV_FIELD(ARCamera)
    ZV_FIELD(_WinParticles)
    ZV_FIELD(_StarBurst)
    ZV_FIELD(btnStart)
    ZV_FIELD(btnNext)
    ZV_FIELD(btnPrev)
    ZV_FIELD(_ARCamera)
    ZV_OP(CreateObjects)
    ZV_OP(BtnNext)
    ZV_OP(BtnPrev)
    ZV_OP(BtnBack)
    ZV_OP(OnTrackingFound)
    ZV_OP(OnTrackingLost)
    ZV_OP(ChangeDir)
    ZV_OP(PausePlayMusic)
    ZV_OP(PlayMusic)
    ZV_OP(GetGroundPlan)
    ZV_OP(PlayWinParticals)
    ZV_OP(Cheer)
    ZV_OP(ResetParent)
    ZV_OP(NextQuestion)
    ZV_OP(ChangeCameraRotation))
// clang-format on

}  // namespace zivrel

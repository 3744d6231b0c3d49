/*
 * Runs a number scene driven by cards. WN_Manager receives the card events and passes them to
 * CountModeHandler or, while isQuestion is set, to QuizModeHandler, finding both through static
 * Instance pointers. Count mode hangs a numeral and n objects from the number's anchor, which
 * moves between its card and the camera. The quiz lays a question out under the camera and flies
 * it to the count anchor of a right answer; ResetParent later clears it and calls ResetQuestion,
 * which hands the cards back to counting.
 */
#include "activities/numbers/Numbers.h"

#include "activities/common/ContentAnchor.h"
#include "activities/interaction/Interaction.h"
#include "activities/interaction/Lively.h"
#include "content/CountNarration.h"
#include "content/Languages.h"
#include "content/Narration.h"
#include "content/Subtitles.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/core/Registry.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render_scene/Renderers.h"
#include "platform/scene/SceneManager.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Button.h"

namespace zivrel {

CountModeHandler* CountModeHandler::Instance = nullptr;
QuizModeHandler* QuizModeHandler::Instance = nullptr;
WN_Manager* WN_Manager::Instance = nullptr;

namespace {
std::string Lang() {
    return languages::Current("EN");
}
// Back-camera placements under the AR camera: count mode's parked content, the question.
const glm::vec3 kCountParked{0, -0.45f, 3.4f};
const glm::vec3 kQuizParked{0, -0.2f, 2.5f};
}  // namespace

// An empty texture name leaves the object as it was cloned, and parts on a node named "Static"
// keep their own texture in either case.
void TextureSkinnedParts(zv::Node& object, const std::string& texture) {
    if (texture.empty()) return;
    for (auto* r : object.GetComponentsInChildren<zv::SkinnedMeshRenderer>(true))
        if (r->node().name != "Static") r->SetMainTexture(texture);
}

// ------------------------------------------------------------------ count mode

CountModeHandler::CountModeHandler(const CountModeHandler& o)
    : zv::Component(o),
      isArScene(o.isArScene),
      _objCount(o._objCount),
      prfbParticle(o.prfbParticle),
      _ARCamera(o._ARCamera) {}

void CountModeHandler::OnCreate() {
    Instance = this;
}
void CountModeHandler::OnDestroy() {
    // Only the instance still registered clears the pointer, so destroying an old handler after a
    // new one was created does not unregister the new one.
    if (Instance == this) Instance = nullptr;
}

void CountModeHandler::DestroyActive() {
    for (auto& r : _objActive) zv::DestroyNow(r.Get());
    _objActive.clear();
}

// Needs _currentNum and _ARParent to belong to the same number, so call it before either of them
// changes.
void CountModeHandler::ReturnToCard() {
    zv::Node* anchor = _currentNum ? _currentNum->_parent.Get() : nullptr;
    if (!anchor) return;
    // A slide to the camera still running would carry the anchor off its card.
    zv::Tween::Cancel(anchor);
    anchor->SetParent(_ARParent.Get(), false);
    anchor->SetLocalPosition({0, 0, 0});
    anchor->SetLocalEuler({0, 0, 0});
    // 10 is the anchor's scale on a card; under the camera OnTrackingLost sets it to 1.
    anchor->SetLocalScale({10, 10, 10});
}

void CountModeHandler::OnTrackingFound(int number) {
    zv::Log::Info(">>>>>>>>>>>>>>>>>  tracking found");
    // The flag stays set through the one-second pause after the numeral appears, so a card found
    // in that second is ignored and does not start a second set of objects.
    if (isObjectCreating) return;
    isArScene = true;
    StartSequence("CreateObjectsCo", CreateObjectsCo(number));
}

zv::Sequence CountModeHandler::CreateObjectsCo(int n) {
    const std::string text = std::to_string(n);
    // The same card came back: its objects are still there, so nothing is created or spoken again.
    // The anchor changes parent with its local position kept and then slides from there to just
    // above the card.
    if (_currentNum && _currentNum->Index == text) {
        zv::Log::Info(">>>>>>>>>>>>>>>>>>>>_current Obj      " + _currentNum->Index);
        if (zv::Node* anchor = _currentNum->_parent.Get()) {
            anchor->SetParent(_ARParent.Get(), false);
            anchor->SetLocalScale({10, 10, 10});
            zv::Tween::MoveLocal(anchor, {0, 0.3f, 0}, 1.0);
            zv::Tween::RotateLocal(anchor, {0, 0, 0}, 1.0);
        }
        co_return;
    }
    if (_currentNum) {
        zv::Audio::StopAll();
        // The old count has to stop before its anchor goes home and DestroyActive runs, or it
        // would go on cloning objects for a number that is no longer shown.
        StopSequence("InstantiateChildObj");
        ReturnToCard();
    }
    if (isObjectCreating) co_return;
    isObjectCreating = true;
    DestroyActive();
    _currentNum = nullptr;
    for (auto& e : _objCount)
        if (e.Index == text) {
            // This points into _objCount, so that list must not be resized or reordered while a
            // number is shown.
            _currentNum = &e;
            break;
        }
    if (!_currentNum) {
        zv::Log::Warning("count mode: no entry for card " + text);
        // Leaving early has to clear the flag as well, or every later card would be turned away in
        // OnTrackingFound.
        isObjectCreating = false;
        co_return;
    }
    zv::Node* anchor = _currentNum->_parent.Get();
    // The anchor's parent is taken to be its card. That holds because a number being left is first
    // put back by ReturnToCard; an anchor still under the camera would record the camera here.
    _ARParent = anchor ? anchor->Parent() : nullptr;
    if (zv::Node* numeral = zv::Clone(_currentNum->objNumber.Get(), anchor)) {
        numeral->SetLocalPosition({0, 0.6f, 0});
        _objActive.push_back(numeral);
    }
    co_await zv::Wait(1.0);
    PlayNarration("Number_" + text + "-" + Lang());
    // The objects arrive in a sequence of their own, so isObjectCreating is cleared as the
    // narration begins and another card can interrupt a count that is still going on.
    StartSequence("InstantiateChildObj", InstantiateChildObj(n));
    if (WN_Manager::Instance) WN_Manager::Instance->PausePlayMusic();
    isObjectCreating = false;
}

zv::Sequence CountModeHandler::InstantiateChildObj(int n) {
    if (!_currentNum) co_return;
    CountObjects& entry = *_currentNum;
    double step = 1.0;  // without narration the objects come a second apart
    // The first variant sets the pace: its length without the closing part is shared out evenly.
    // With n = 5 and 10 s left, an object comes every 2 s. An item with no variants keeps the
    // one-second step.
    if (zv::AudioItem* item = zv::Audio::FindItem("Number_" + std::to_string(n) + "-" + Lang())) {
        if (!item->Variants().empty())
            step = (item->Variants()[0].Length() - kCountClosingSeconds) / n;
    } else {
        zv::Log::Warning("count mode: no narration for " + std::to_string(n));
    }
    for (int i = 0; i < n; ++i) {
        // pivote is the x of the first object and gap the distance to the next: with -1 and 0.5
        // the objects stand at -1, -0.5, 0 and so on.
        const float x = entry.pivote + entry.gap * static_cast<float>(i);
        zv::Node* anchor = entry._parent.Get();
        if (isArScene && prfbParticle)
            if (zv::Node* fx = zv::Clone(prfbParticle.Get(), anchor))
                fx->SetLocalPosition({x, n == 10 ? 0.6f : 0.1f, -0.01f});
        if (zv::Node* obj = zv::Clone(entry.prfbObject.Get(), anchor)) {
            obj->SetLocalPosition({x, 0, 0});
            _objActive.push_back(obj);
            // The texture list may be shorter than n; objects past its end keep the template's
            // look.
            if (!entry.objTextures.empty() && i < static_cast<int>(entry.objTextures.size()))
                TextureSkinnedParts(*obj, entry.objTextures[static_cast<std::size_t>(i)]);
            // The narration says its number now (the pack starts word i at step i).
            if (Lively* life = LifeOf(obj)) life->Bounce();
        }
        co_await zv::Wait(step);
    }
}

void CountModeHandler::OnTrackingLost() {
    zv::Log::Info(">>>>>>>>>>>>>>>>>  tracking lost");
    if (!_currentNum) return;
    // A running count goes on adding objects to the anchor while the card is away, but without the
    // particle effect, which needs this flag.
    isArScene = false;
    zv::Node* anchor = _currentNum->_parent.Get();
    if (!anchor) return;
    zv::Tween::Cancel(anchor);  // a slide back onto the card would go on under the camera
    anchor->SetParent(_ARCamera.Get(), false);
    anchor->SetLocalScale({1, 1, 1});
    // With the front camera too: keeping its card values would leave the content at the
    // camera's own origin, inside it, so it parks where the back camera's goes, mirrored.
    if (isDirFront) anchor->SetLocalEuler(FacingEuler(true));
    zv::Tween::MoveLocal(anchor, FacingPosition(isDirFront, kCountParked), 1.0);
}

void CountModeHandler::ResetCount() {
    zv::Audio::StopCategory("Count to 10", 0.0);
    // Sequences stop before the objects are destroyed, so that none of them can add another object
    // afterwards.
    StopAllSequences();
    DestroyActive();
    if (_currentNum) {
        ReturnToCard();
        _currentNum = nullptr;
    }
    // A creation stopped halfway cannot clear the flag itself; left set, it would block every card
    // once counting resumes.
    isObjectCreating = false;
}

void CountModeHandler::ChangeDir(bool isFront) {
    isDirFront = isFront;
    if (!_currentNum) return;
    if (zv::Node* anchor = _currentNum->_parent.Get())
        PlaceForCamera(*anchor, isFront, kCountParked);
}

// ------------------------------------------------------------------ quiz

void QuizModeHandler::OnCreate() {
    Instance = this;
}
void QuizModeHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void QuizModeHandler::Start() {
    // qNo counts from 1 and 0 means that no question has been asked; CreateObjects raises it
    // before using it, so the first question is number 1.
    qNo = 0;
    ShuffleList();
}

void QuizModeHandler::ShuffleList() {
    zv::Random::Shuffle(_QuizList);
}

// Destroys the objects but leaves their entries in _objActive; CreateObjects empties the list once
// Refresh is done.
void QuizModeHandler::DestroyActive() {
    for (auto& r : _objActive) zv::DestroyNow(r.Get());
}

void QuizModeHandler::CreateObjects() {
    ++qNo;
    // This also ends a ResetParent still waiting after the last right answer, which would
    // otherwise clear the new question away in the middle.
    StopAllSequences();
    zv::Audio::StopCategory("QUIZ World of Numbers", 0.0);
    DestroyActive();
    Refresh();
    _objActive.clear();
    // Past the last question the list is shuffled and starts over: with 20 questions the 21st call
    // finds qNo at 21 and sets it back to 1. An empty list comes through here too and stops at the
    // check below.
    if (qNo > static_cast<int>(_QuizList.size())) {
        zv::Log::Info("Done");
        qNo = 1;
        ShuffleList();
    } else {
        zv::Log::Info(std::to_string(qNo));
        zv::Log::Info(std::to_string(_QuizList.size()));
    }
    if (_QuizList.empty()) return;
    StartSequence("CreateObjectsCo", CreateObjectsCo(qNo, 0));
}

void QuizModeHandler::Refresh() {
    zv::Node* anchor = _perent.Get();
    if (anchor) {
        // After a right answer the anchor hangs from a number's card, so it has to return to the
        // camera before it is placed in camera coordinates.
        anchor->SetParent(ARCamera.Get(), false);
        PlaceForCamera(*anchor, isDirFront, kQuizParked);
    }
    if (auto* fx = _WinParticles.Get()) fx->Stop();
    DestroyActive();
}

// Lays out row t of the question, one object every 0.6 s, then starts itself again for the next
// row until objType has no more. Only row 0 speaks the question. `question` counts from 1.
zv::Sequence QuizModeHandler::CreateObjectsCo(int question, int t) {
    QuizObjects& q = _QuizList[static_cast<std::size_t>(question - 1)];
    if (t == 0) {
        PlayNarration("Question_" + q.Index + "-" + Lang());
        if (WN_Manager::Instance) WN_Manager::Instance->PausePlayMusic();
    }
    const ObjectType& row = q.objType[static_cast<std::size_t>(t)];
    // The number of texture entries is the number of objects in the row, so an empty entry still
    // counts as one object.
    const int c = static_cast<int>(row.objTextures.size());
    // Centres the row on x = 0: three objects with a gap of 0.5 start at 0.5 * (1 - 3) * 0.5 =
    // -0.5 and stand at -0.5, 0 and 0.5.
    float x = row.xGap * static_cast<float>(1 - c) * 0.5f;
    // Compared by Index and not by qNo, so shuffling the list does not change which questions have
    // objects that can be turned.
    const bool turnable = q.Index == "3" || q.Index == "13" || q.Index == "19";
    for (int i = 0; i < c; ++i) {
        zv::Node* obj = zv::Clone(q.prfbObject.Get(), _perent.Get());
        if (obj) {
            if (turnable) {
                obj->AddComponent<RotateObject>();
                obj->AddComponent<zv::BoxCollider>();
            }
            obj->SetLocalPosition({x, row.yPos, 0});
            _objActive.push_back(obj);
            if (obj->name == "Pencil(Clone)" && obj->ChildCount() > 0)
                if (auto* anim = obj->Child(0)->GetComponentInChildren<zv::Animation>(true))
                    anim->Play();
            if (!q.objTextures.empty())
                TextureSkinnedParts(*obj, row.objTextures[static_cast<std::size_t>(i)]);
        }
        x += row.xGap;
        co_await zv::Wait(0.6);
    }
    co_await zv::Wait(1.0);
    if (t + 1 < static_cast<int>(q.objType.size()))
        StartSequence("CreateObjectsCo", CreateObjectsCo(qNo, t + 1));
}

void QuizModeHandler::OnTrackingFound(int n) {
    // Before the first question qNo is 0, which would index the list at -1.
    if (qNo < 1 || qNo > static_cast<int>(_QuizList.size())) return;
    const QuizObjects& q = _QuizList[static_cast<std::size_t>(qNo - 1)];
    zv::Log::Info("..." + std::to_string(n));
    zv::Log::Info("***" + std::to_string(q.answer));
    std::string id;
    if (n == q.answer) {
        zv::Log::Info("Correct");
        auto* count = CountModeHandler::Instance;
        zv::Node* target = nullptr;
        // Number n is looked up by its place, n - 1, and not by Index as count mode does, so
        // _objCount has to be in number order starting with 1.
        if (count && n >= 1 && n <= static_cast<int>(count->_objCount.size()))
            target = count->_objCount[static_cast<std::size_t>(n - 1)]._parent.Get();
        if (zv::Node* anchor = _perent.Get()) {
            anchor->SetParent(target, false);
            zv::Tween::MoveLocal(anchor, {0, 0, 0}, 1.0);
            zv::Tween::RotateLocal(anchor, {0, 0, 0}, 1.0);
        }
        // One second is the length of the flight to the card, so the effects begin as the objects
        // land. The question is cleared away 7 s after the answer.
        CallLater("PlayWinParticals", 1.0);
        CallLater("Cheer", 1.0);
        StartSequence("ResetParent", ResetParent(7.0f));
        id = "RightAnswer-" + Lang();
    } else {
        id = "WrongAnswer-" + Lang();
        // The question stays as it is after a wrong card, so another card can be tried.
        ShakeAll(_objActive);
    }
    PlayNarration(id);
    if (WN_Manager::Instance) WN_Manager::Instance->PausePlayMusic();
}

void QuizModeHandler::PlayWinParticals() {
    if (auto* fx = _WinParticles.Get()) fx->Play();
}

void QuizModeHandler::Cheer() {
    // The namespace is needed: inside the class, plain Cheer would find this member, which takes
    // no arguments.
    zivrel::Cheer(_objActive, _perent.Get(), _StarBurst.Get(), ARCamera.Get());
}

zv::Sequence QuizModeHandler::ResetParent(float waitTime) {
    co_await zv::Wait(waitTime);
    if (zv::Node* anchor = _perent.Get()) {
        anchor->SetParent(ARCamera.Get(), false);
        PlaceForCamera(*anchor, false, kQuizParked);  // whatever the camera, as a question ends
    }
    if (auto* fx = _WinParticles.Get()) fx->Stop();
    DestroyActive();
    // Comes last because it returns the cards to count mode, and the quiz objects should be gone
    // by then.
    if (WN_Manager::Instance) WN_Manager::Instance->ResetQuestion();
}

void QuizModeHandler::ChangeDir(bool isFront) {
    isDirFront = isFront;
    if (zv::Node* anchor = _perent.Get()) PlaceForCamera(*anchor, isFront, kQuizParked);
}

// ------------------------------------------------------------------ scene controller

void WN_Manager::OnCreate() {
    zv::Time::SetVSync(false);
    zv::Time::SetTargetFrameRate(15);
    Instance = this;
}

void WN_Manager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
    StopSceneAudio();
}

void WN_Manager::Start() {
    CallLater("PlayMusic", 1.0);
    CallLater("GetGroundPlan", 1.0);
}

void WN_Manager::PlayMusic() {
    zv::Audio::Stop("BackgroundMusic");
    PlayMusicAfterNarration();
}

void WN_Manager::GetGroundPlan() {
    if (zv::Node* cam = _ARCamera.Get())
        if (auto* vb = cam->GetComponentInChildren<zv::Component>(true)) {
            (void)vb;
            cam->Walk([&](zv::Node& n) {
                // The first matching node in the walk is kept, and so is a plane found earlier; to
                // search afresh, clear backgroundPlane first.
                if (!backgroundPlane && n.FindComponent("VideoBackground")) backgroundPlane = &n;
            });
        }
}

void WN_Manager::Update() {
    // Not while a question waits for its answer, nor while its instruction leads into one.
    const bool counting = !isQuestion && !isInvokecalled;
    showCard_.Update(counting && cardsInView_.empty());
}

void WN_Manager::OnTrackingFound(int number) {
    // Kept up to date in both modes, so that when a question ends Update already knows whether a
    // card is in view.
    cardsInView_.insert(number);
    showCard_.Stop();  // the count's own narration follows
    if (isQuestion) {
        if (QuizModeHandler::Instance) QuizModeHandler::Instance->OnTrackingFound(number);
    } else if (CountModeHandler::Instance) {
        CountModeHandler::Instance->OnTrackingFound(number);
    }
}

void WN_Manager::OnTrackingLost(int number) {
    cardsInView_.erase(number);
    if (isQuestion) {
        if (QuizModeHandler::Instance) QuizModeHandler::Instance->OnTrackingLost();
    } else if (CountModeHandler::Instance) {
        CountModeHandler::Instance->OnTrackingLost();
    }
}

// The first press plays the instruction and schedules this same method to run after it. That call,
// or a second press before it, takes the isQuestionPlay branch and asks the question. The flag is
// not cleared here, so later presses go straight to a question.
void WN_Manager::BtnQuestion() {
    zv::Log::Info(Lang());
    showCard_.Stop();
    StopQuestionReady();
    if (isQuestionPlay) {
        if (isInvokecalled) {
            isInvokecalled = false;
            // When a press comes before the scheduled call, that call must go, or it would run
            // later and move on to another question.
            CancelCalls();
        }
        zv::Audio::Stop("InstructionARquiz-" + Lang());
        isQuestion = true;
        // Clears the count's objects, stops its sequences and puts its anchor back on its card
        // before the question appears; a right answer will hang the question from one of these
        // anchors.
        if (CountModeHandler::Instance) CountModeHandler::Instance->ResetCount();
        if (QuizModeHandler::Instance) QuizModeHandler::Instance->CreateObjects();
        return;
    }
    // With everything else silenced first, the front of the playing list can be taken as the
    // instruction.
    zv::Audio::StopAll();
    PlayNarration("InstructionARquiz-" + Lang());
    const auto playing = zv::Audio::Playing();
    // Without the instruction (not in the pack) the first question follows half a second later.
    const double length = playing.empty() ? 0.0 : playing.front()->ClipLength();
    isQuestionPlay = true;
    // An instruction of 6 s brings the question after 6.5 s.
    CallLater("BtnQuestion", length + 0.5);
    isInvokecalled = true;
}

void WN_Manager::BtnBack() {
    zv::Engine::Get().Scenes().Load("Home");
}

void WN_Manager::PausePlayMusic() {
    PauseMusicBehindNarration();
}

void WN_Manager::ResetQuestion() {
    // Has to be cleared before QuestionReady starts, since that sequence gives up when it finds a
    // question running.
    isQuestion = false;
    if (auto* b = btnQuestion.Get()) b->SetInteractable(true);
    StartSequence("QuestionReady", QuestionReady());
}

namespace {
constexpr int kBounces = 4;
// Four bounces of 0.35 s up and 0.35 s down take 2.8 s in all.
constexpr double kBounceHalf = 0.35;  // seconds up, and as long down
constexpr float kBounceScale = 1.15f;
}  // namespace

zv::Sequence WN_Manager::QuestionReady() {
    auto quiet = [] { return !VoiceSpeaking(); };
    co_await zv::Until(quiet);
    // The wait for the voice can be long, so the mode is checked again before the button is
    // announced.
    if (isQuestion) co_return;
    PlayNarration("QuestionReady-" + Lang());
    PausePlayMusic();
    zv::Node* button = btnQuestion ? &btnQuestion->node() : nullptr;
    if (!button) co_return;
    for (int i = 0; i < kBounces; ++i) {
        zv::Tween::ScaleLocal(button, glm::vec3(kBounceScale), kBounceHalf);
        co_await zv::Wait(kBounceHalf);
        zv::Tween::ScaleLocal(button, glm::vec3(1.0f), kBounceHalf);
        co_await zv::Wait(kBounceHalf);
    }
    // Ends at exactly scale 1, even if the last tween has not quite finished.
    zv::Tween::Cancel(button);
    button->SetLocalScale(glm::vec3(1.0f));
}

// Stopping the sequence alone could leave the button at some size between 1 and 1.15, with a tween
// still acting on it, so both are put right here.
void WN_Manager::StopQuestionReady() {
    StopSequence("QuestionReady");
    if (zv::Node* button = btnQuestion ? &btnQuestion->node() : nullptr) {
        zv::Tween::Cancel(button);
        button->SetLocalScale(glm::vec3(1.0f));
    }
}

void WN_Manager::ChangeDir(bool isFront) {
    TurnPicture(backgroundPlane.Get(), isFront);
    if (QuizModeHandler::Instance) QuizModeHandler::Instance->ChangeDir(isFront);
    if (CountModeHandler::Instance) CountModeHandler::Instance->ChangeDir(isFront);
    // The picture has been turned at once above; this sequence sets the same angles again a second
    // later.
    StartSequence("ChangeCameraRotation", ChangeCameraRotation(isFront));
}

zv::Sequence WN_Manager::ChangeCameraRotation(bool isFront) {
    co_await zv::Wait(1.0);
    TurnPicture(backgroundPlane.Get(), isFront);
    // GetGroundPlan keeps a plane it already has, so the reference is dropped to make it search
    // again. The log then shows the angles of the node it found.
    backgroundPlane = nullptr;
    GetGroundPlan();
    LogPictureTurn(backgroundPlane.Get(), isFront);
}

// clang-format off
ZV_RECORD(CountModeHandler::CountObjects,
    ZV_FIELD(Index)
    ZV_FIELD(_parent)
    ZV_FIELD(objNumber)
    ZV_FIELD(pivote)
    ZV_FIELD(gap)
    ZV_FIELD(prfbObject)
    ZV_FIELD(objTextures))
ZV_REGISTER(CountModeHandler,
    ZV_FIELD(_objCount)
    ZV_FIELD(prfbParticle)
    ZV_FIELD(_ARCamera)
    ZV_OP(OnTrackingFound)
    ZV_OP(OnTrackingLost)
    ZV_OP(ResetCount)
    ZV_OP(ChangeDir)
    ZV_OP(CreateObjectsCo)
    ZV_OP(InstantiateChildObj))
// clang-format on
ZV_RECORD(QuizModeHandler::ObjectType, ZV_FIELD(xGap) ZV_FIELD(yPos) ZV_FIELD(objTextures))
// clang-format off
ZV_RECORD(QuizModeHandler::QuizObjects,
    ZV_FIELD(Index)
    ZV_FIELD(prfbObject)
    ZV_FIELD(objTextures)
    ZV_FIELD(answer)
    ZV_FIELD(objType))
ZV_REGISTER(QuizModeHandler,
    ZV_FIELD(_QuizList)
    ZV_FIELD(_perent)
    ZV_FIELD(ARCamera)
    ZV_FIELD(_WinParticles)
    ZV_FIELD(_StarBurst)
    ZV_OP(Cheer)
    ZV_OP(CreateObjects)
    ZV_OP(OnTrackingFound)
    ZV_OP(OnTrackingLost)
    ZV_OP(Refresh)
    ZV_OP(ShuffleList)
    ZV_OP(PlayWinParticals)
    ZV_OP(ChangeDir))
ZV_REGISTER(WN_Manager,
    ZV_FIELD(btnQuestion)
    ZV_FIELD(_ARCamera)
    ZV_OP(OnTrackingFound)
    ZV_OP(OnTrackingLost)
    ZV_OP(BtnQuestion)
    ZV_OP(BtnBack)
    ZV_OP(PausePlayMusic)
    ZV_OP(ResetQuestion)
    ZV_OP(PlayMusic)
    ZV_OP(GetGroundPlan)
    ZV_OP(ChangeDir)
    ZV_OP(ChangeCameraRotation)
    ZV_OP(QuestionReady))
// clang-format on

}  // namespace zivrel

/*
 * Runs a puzzle round by round: lays out a board with its pieces, lets the pointer drag them and
 * moves on once they are placed. Finding the card shows the board and starts CreateObject, which
 * clones the pieces into shuffled slots. While a piece is dragged, the answer zones' trigger
 * callbacks set the static RightAnswer, and the drop reads it to snap the piece in or send it
 * back. A right drop calls OnCorrect, and the last one leads through OnLevelClear to the next
 * CreateObject.
 */
#include "activities/puzzle/Puzzle.h"

#include "content/Languages.h"
#include "content/Narration.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/base/Log.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/core/Registry.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render_scene/Renderers.h"
#include "platform/scene/SceneManager.h"
#include "platform/tween/Tween.h"

namespace zivrel {

PuzzleManager* PuzzleManager::Instance = nullptr;
TriggerObject* TriggerObject::Instance = nullptr;
// One flag serves the zones together, because a single piece is dragged at a time.
bool TriggerObject::RightAnswer = false;

namespace {
// The puzzles played in turn: entries of puzzleList past this number never show (the list is
// written by tools/scenegen/puzzle.py).
constexpr int kPuzzlesInPlay = 10;
// A zone's node carries this prefix before its piece's name: "Target_Sun" takes the piece "Sun".
const std::string kTargetPrefix = "Target_";

// A piece without a sprite renderer is left as it is.
void SetSorting(zv::Node& piece, int order) {
    if (auto* sprite = piece.GetComponent<zv::SpriteRenderer>()) sprite->SetSortingOrder(order);
}
}  // namespace

// ------------------------------------------------------------------ controller

void PuzzleManager::OnCreate() {
    Instance = this;
}
void PuzzleManager::OnDestroy() {
    // Clears the pointer only if it is still this object's, so a successor that has already
    // registered stays reachable.
    if (Instance == this) Instance = nullptr;
    StopSceneAudio();
}
void PuzzleManager::Start() {
    CallLater("PlayMusic", 1.0);
}

void PuzzleManager::PlayMusic() {
    PlayMusicAfterNarration();
}

void PuzzleManager::Update() {
    const zv::Node* g = _Ground.Get();
    // True only while a board exists and is hidden; without a board the condition is false.
    puzzleCard_.Update(g && !g->ActiveSelf());
}

std::string PuzzleManager::PiecesId() const {
    return "PuzzlePieces-" + languages::Current("EN");
}

zv::Sequence PuzzleManager::PiecesPrompt() {
    auto quiet = [] { return !VoiceSpeaking(); };
    // Holds the prompt back until other voices have finished, so that they do not overlap.
    co_await zv::Until(quiet);
    PlayNarration(PiecesId());
    PausePlayMusic();
}

void PuzzleManager::OnTrackingFond() {
    puzzleCard_.Stop();
    zv::Node* g = _Ground.Get();
    // Only a hidden board starts a puzzle. When the card is found again the board is already
    // active, so the pieces and the count stay and the board merely glides back to the card.
    if (g && !g->ActiveSelf()) {
        g->SetActive(true);
        StartSequence("CreateObject", CreateObject());
    }
    SetOnMarker();
}

void PuzzleManager::OnTrackingLost() {
    SetOnScreen();
}

void PuzzleManager::Place(zv::Node* parent, const glm::vec3& pos, const glm::vec3& euler,
                          float scale, const glm::vec3& effectEuler) {
    zv::Node* g = _Ground.Get();
    if (!g) return;
    g->SetParent(parent, true);  // glide from where it is now
    // The effect turns at once, while the board takes half a second to glide, turn and scale.
    if (auto* fx = winParticle.Get()) fx->node().SetLocalEuler(effectEuler);
    zv::Tween::MoveLocal(g, pos, 0.5);
    zv::Tween::RotateLocal(g, euler, 0.5);
    zv::Tween::ScaleLocal(g, glm::vec3(scale), 0.5);
}

void PuzzleManager::SetOnMarker() {
    Place(_Marker.Get(), {0, 0, 0}, {90, 0, 0}, 100.0f, {-180, 0, 0});
}
void PuzzleManager::SetOnScreen() {
    // Local to the camera, 20 units along its z axis, so the board follows the view while the card
    // is out of sight.
    Place(ARCamera.Get(), {0, 0, 20}, {0, 0, 0}, 150.0f, {-90, 0, 0});
}

void PuzzleManager::ShufflePos() {
    // The slots are shuffled, not the pieces: piece k goes to slot k, so a new slot order scatters
    // the pieces.
    zv::Random::Shuffle(posPuzzleParts);
}

zv::Sequence PuzzleManager::CreateObject() {
    for (auto& r : objToRemove) zv::DestroyNow(r.Get());
    objToRemove.clear();
    // Zero until new pieces are out, which makes OnCorrect return early in the meantime.
    piecesLaidOut = 0;
    co_await zv::Wait(0);
    ShufflePos();
    // PuzzleNo counts from 1, so puzzle 1 is entry 0. A number outside the list ends here with
    // nothing laid out and no prompt.
    if (puzzleList.empty() || PuzzleNo < 1 || PuzzleNo > static_cast<int>(puzzleList.size()))
        co_return;
    const PuzzleData& p = puzzleList[static_cast<std::size_t>(PuzzleNo - 1)];
    if (zv::Node* board = zv::Clone(p.PuzzleBG.Get(), puzzleParent.Get()))
        objToRemove.push_back(board);
    // More pieces than slots would be a scene data fault; the extra pieces stay out.
    const std::size_t n = std::min(p.parts.size(), posPuzzleParts.size());
    for (std::size_t k = 0; k < n; ++k) {
        const zv::Node* tpl = p.parts[k].Get();
        zv::Node* piece = zv::Clone(tpl, posPuzzleParts[k].Get());
        if (!piece) continue;
        piece->name = tpl->name;  // "Target_" + name must find its zone
        // Smaller while it waits in its slot; grabbing it sets the scale to 1.
        piece->SetLocalScale(glm::vec3(0.7f));
        objToRemove.push_back(piece);
        // Counts only clones that were really made, since this number decides when the puzzle is
        // complete.
        ++piecesLaidOut;
    }
    if (piecesLaidOut > 0) StartSequence("PiecesPrompt", PiecesPrompt());
}

// Called for each piece that snaps into its zone. With four pieces laid out, the first three calls
// return early and the fourth cheers and starts OnLevelClear.
void PuzzleManager::OnCorrect() {
    ++CorrectCount;
    // The pieces on the board, not the puzzle's list: a piece without a slot is never placed.
    if (piecesLaidOut == 0 || CorrectCount < piecesLaidOut) return;
    Cheer();
    StartSequence("OnLevelClear", OnLevelClear());
}

void PuzzleManager::Cheer() {
    // The sequence has to stop as well as its narration: a prompt still waiting for quiet would
    // otherwise speak right after the cheer.
    StopSequence("PiecesPrompt");
    StopNarration(PiecesId());
    PlayNarration("RightAnswer-" + languages::Current("EN"));
    PausePlayMusic();
}

// The win effect plays from 1 s to 3 s after the last piece, then the next puzzle is laid out.
zv::Sequence PuzzleManager::OnLevelClear() {
    co_await zv::Wait(1.0);
    if (auto* fx = winParticle.Get()) fx->Play();
    CorrectCount = 0;
    // After puzzle 10 the number becomes 11, which is past the limit, and play returns to puzzle
    // 1.
    if (++PuzzleNo > kPuzzlesInPlay) PuzzleNo = 1;
    co_await zv::Wait(2.0);
    if (auto* fx = winParticle.Get()) fx->Stop();
    StartSequence("CreateObject", CreateObject());
}

void PuzzleManager::PausePlayMusic() {
    PauseMusicBehindNarration();
}

void PuzzleManager::BtnBack() {
    zv::Engine::Get().Scenes().Load("Home");
}

// ------------------------------------------------------------------ drag and drop

void CliclMoveDrop::Start() {
    hit.reset();
    groundHit.reset();
    mousePosHit.reset();
    if (zv::Node* m = mousePosMarker.Get()) m->SetActive(false);
}

// Press is handled before release, so a press and release within one frame grabs and drops in the
// same call and the piece is never moved by the trace.
void CliclMoveDrop::Update() {
    zv::Camera* cam = zv::Camera::Main();
    if (!cam) return;
    ray = cam->ScreenPointToRay(zv::Input::PointerPosition());
    if (zv::Input::PointerDown()) FindAndGrabMoveableObject();
    if (zv::Input::PointerUp()) DropMoveableObject();
    moveableObjectGrabbed = objTransform.Get() != nullptr;
    if (zv::Node* m = mousePosMarker.Get())
        if (m->ActiveSelf() != moveableObjectGrabbed) m->SetActive(moveableObjectGrabbed);
    if (moveableObjectGrabbed) TraceMousePositionRelativeToGround();
}

void CliclMoveDrop::FindAndGrabMoveableObject() {
    hit = zv::Physics::Raycast(ray, zv::Physics::kInfinity, whatIsMoveableObject);
    if (!hit) return;
    zv::Node* piece = hit->node;
    objTransform = piece;
    piece->SetLocalScale(glm::vec3(1.0f));
    SetSorting(*piece, 2);
    FindGroundBelowMoveableObject();
    // Kept for a wrong drop, which puts the piece back here.
    startingPos = piece->WorldPosition();
}

void CliclMoveDrop::FindGroundBelowMoveableObject() {
    zv::Node* piece = objTransform.Get();
    // Looks straight down from the piece; a miss leaves ground unchanged.
    groundHit = zv::Physics::Raycast(piece->WorldPosition(), {0, -1, 0}, zv::Physics::kInfinity,
                                     whatIsGround);
    if (groundHit) ground = groundHit->node;
}

// Moves the piece to where the pointer's ray meets the ground, raised by its offset: a hit at
// height 0.5 with an offset of 0.2 puts it at 0.7. If the ray misses the ground, the piece stays
// where it was.
void CliclMoveDrop::TraceMousePositionRelativeToGround() {
    mousePosHit = zv::Physics::Raycast(ray, zv::Physics::kInfinity, whatIsGround);
    if (!mousePosHit) return;
    const glm::vec3 p = mousePosHit->point;
    mousePosRelToGround = p;
    objTransform->SetWorldPosition({p.x, p.y + objYOffsetFromGround, p.z});
    if (zv::Node* m = mousePosMarker.Get())
        m->SetWorldPosition({p.x, p.y + mouseYOffsetFromGround, p.z});
}

void CliclMoveDrop::DropMoveableObject() {
    zv::Node* piece = objTransform.Get();
    if (!piece) return;
    zv::Node* zone = nullptr;
    if (TriggerObject::RightAnswer) {
        // Used up by this drop, so that the next piece needs a trigger of its own.
        TriggerObject::RightAnswer = false;
        zone = zv::Engine::Get().FindActive(kTargetPrefix + piece->name);
    }
    if (zone) {
        // Taking the zone as parent and zeroing the local position centres the piece on it.
        piece->SetParent(zone, false);
        piece->SetLocalPosition({0, 0, 0});
        // One effect node is reused and moved to the newest piece; it is cloned again only when
        // the reference is empty.
        if (!ClickParticle.Get()) ClickParticle = zv::Clone(particlePrefeb.Get(), piece);
        if (zv::Node* fx = ClickParticle.Get()) {
            fx->SetParent(piece, true);
            fx->SetLocalPosition({0, 0, 0});
            if (auto* effect = fx->GetComponentInChildren<zv::ParticleEffect>(true)) effect->Play();
        }
        // A placed piece must not be grabbed again and a filled zone must not answer again, or the
        // same piece could be counted twice.
        if (auto* c = piece->GetComponent<zv::BoxCollider>()) c->SetEnabled(false);
        if (auto* c = zone->GetComponent<zv::BoxCollider>()) c->SetEnabled(false);
        if (PuzzleManager::Instance) PuzzleManager::Instance->OnCorrect();
    } else {
        // A wrong drop, or no active zone to snap into: back to where it was picked up.
        piece->SetWorldPosition(startingPos);
    }
    // Back below the order of 2 that a piece has while dragged, which draws it over the others.
    SetSorting(*piece, 1);
    objTransform = nullptr;
    ground = nullptr;
}

// ------------------------------------------------------------------ answer zones

void TriggerObject::OnCreate() {
    Instance = this;
}
void TriggerObject::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void TriggerObject::OnTriggerEnter(zv::Node& other) {
    const std::string& zone = node().name;
    zv::Log::Info(zone + " Trigger with " + other.name);
    RightAnswer = zone == kTargetPrefix + other.name;
    zv::Log::Info(RightAnswer ? "True" : "False");
}

void TriggerObject::OnTriggerExit(zv::Node& other) {
    const std::string& zone = node().name;
    // Only leaving its own zone withdraws the answer. If "Sun" enters "Target_Sun" before it has
    // left "Target_Moon", the later exit from "Target_Moon" must not clear the flag.
    if (zone != kTargetPrefix + other.name) return;
    zv::Log::Info(zone + " Trigger with " + other.name);
    RightAnswer = false;
}

ZV_RECORD(PuzzleData, ZV_FIELD(Number) ZV_FIELD(PuzzleBG) ZV_FIELD(parts))
// clang-format off
ZV_REGISTER(PuzzleManager,
    ZV_FIELD(puzzleList)
    ZV_FIELD(posPuzzleParts)
    ZV_FIELD(puzzleParent)
    ZV_FIELD(_Ground)
    ZV_FIELD(ARCamera)
    ZV_FIELD(_Marker)
    ZV_FIELD(PuzzleNo)
    ZV_FIELD(winParticle)
    ZV_OP(OnTrackingFond)
    ZV_OP(OnTrackingLost)
    ZV_OP(OnCorrect)
    ZV_OP(PausePlayMusic)
    ZV_OP(BtnBack)
    ZV_OP(PlayMusic)
    ZV_OP(Cheer)
    ZV_OP(CreateObject)
    ZV_OP(OnLevelClear)
    ZV_OP(PiecesPrompt))
// clang-format off
ZV_REGISTER(CliclMoveDrop,
    ZV_FIELD(whatIsMoveableObject)
    ZV_FIELD(whatIsGround)
    ZV_FIELD(mousePosMarker)
    ZV_FIELD(objYOffsetFromGround)
    ZV_FIELD(mouseYOffsetFromGround)
    ZV_FIELD(particlePrefeb))
// clang-format on
// clang-format on
ZV_REGISTER(TriggerObject, )

}  // namespace zivrel

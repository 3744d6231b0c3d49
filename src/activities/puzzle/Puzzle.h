#pragma once
// The "Puzzle" scene: its controller, and dragging pieces onto their answer zones.
#include <optional>
#include <vector>

#include "content/Narration.h"
#include "platform/core/Camera.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Sequence.h"
#include "platform/physics/Physics.h"

namespace zv {
class ParticleEffect;
}  // namespace zv

namespace zivrel {

struct PuzzleData {
    int Number = 0;
    zv::Ref<zv::Node> PuzzleBG;
    std::vector<zv::Ref<zv::Node>> parts;  // a piece's name also names its zone
};

class PuzzleManager : public zv::Component {
    ZV_COMPONENT(PuzzleManager)
  public:
    static PuzzleManager* Instance;
    std::vector<PuzzleData> puzzleList;
    std::vector<zv::Ref<zv::Node>> posPuzzleParts;
    zv::Ref<zv::Node> puzzleParent;
    zv::Ref<zv::Node> _Ground;
    zv::Ref<zv::Node> ARCamera;
    zv::Ref<zv::Node> _Marker;
    int PuzzleNo = 1;
    zv::Ref<zv::ParticleEffect> winParticle;

    void OnCreate() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;

    void OnTrackingFond();
    void OnTrackingLost();
    void OnCorrect();
    void PausePlayMusic();
    void BtnBack();
    void PlayMusic();
    void Cheer();  // the board's mascot, tapped: the cheer again
    zv::Sequence CreateObject();
    zv::Sequence OnLevelClear();
    // A board has appeared: "put the pieces in their places" once the voices are quiet.
    zv::Sequence PiecesPrompt();

    int Correct() const { return CorrectCount; }
    const std::vector<zv::Ref<zv::Node>>& Shown() const { return objToRemove; }

  private:
    void ShufflePos();
    void SetOnMarker();
    void SetOnScreen();
    void Place(zv::Node* parent, const glm::vec3& pos, const glm::vec3& euler, float scale,
               const glm::vec3& effectEuler);

    std::vector<zv::Ref<zv::Node>> objToRemove;
    int CorrectCount = 0;
    int piecesLaidOut = 0;  // what clears the puzzle: fewer slots than pieces lay out fewer
    // Until the board first shows: "show me the puzzle card".
    WaitingPrompt puzzleCard_{"PuzzleCard", 0.9, 20.0, 3};
    std::string PiecesId() const;
};

class CliclMoveDrop : public zv::Component {
    ZV_COMPONENT(CliclMoveDrop)
  public:
    bool moveableObjectGrabbed = false;
    zv::Ref<zv::Node> objTransform;
    int whatIsMoveableObject = 0;
    int whatIsGround = 0;
    zv::Ref<zv::Node> ground;
    zv::Ref<zv::Node> mousePosMarker;
    float objYOffsetFromGround = 0;
    float mouseYOffsetFromGround = 0;
    glm::vec3 mousePosRelToGround{0.0f};
    zv::Ref<zv::Node> particlePrefeb;
    glm::vec3 startingPos{0.0f};

    void Start() override;
    void Update() override;

    zv::Node* Effect() const { return ClickParticle.Get(); }

  private:
    void FindAndGrabMoveableObject();
    void FindGroundBelowMoveableObject();
    void TraceMousePositionRelativeToGround();
    void DropMoveableObject();

    zv::Ray ray{};
    std::optional<zv::RaycastHit> hit, groundHit, mousePosHit;
    zv::Ref<zv::Node> ClickParticle;
};

class TriggerObject : public zv::Component {
    ZV_COMPONENT(TriggerObject)
  public:
    static TriggerObject* Instance;
    static bool RightAnswer;
    void OnCreate() override;
    void OnDestroy() override;
    void OnTriggerEnter(zv::Node& other) override;
    void OnTriggerExit(zv::Node& other) override;
};

}  // namespace zivrel

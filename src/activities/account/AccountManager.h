#pragma once
// The "Account" scene: arithmetic exercises shown row by row in front of the camera, objects
// taken away in subtraction, the answer given with a card.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Sequence.h"

namespace zv {
class ParticleEffect;
}

namespace zivrel {

class AccountManager : public zv::Component {
    ZV_COMPONENT(AccountManager)
  public:
    struct ObjectType {
        float xGap = 0;
        float yPos = 0;
        std::vector<std::string> objTextures;  // empty entry: the template's own look
    };
    struct AccountObjects {
        std::string Index;
        int answer = 0;
        bool isJoin = true;
        int typeIndex = 0;
        std::vector<int> objToRemove;
        std::vector<zv::Ref<zv::Node>> prfbObject;
        std::vector<ObjectType> objType;
    };

    static AccountManager* Instance;
    std::vector<zv::Ref<zv::Node>> _NumberPerent;
    std::vector<AccountObjects> _QuizList;
    std::vector<zv::Ref<zv::Node>> _objActive;
    zv::Ref<zv::Node> _perent;
    zv::Ref<zv::Node> ARCamera;
    zv::Ref<zv::ParticleEffect> _WinParticles;
    zv::Ref<zv::Node> _StarBurst;  // a right answer's stars over the card, beside the win effect
    int qNo = 1;
    int maxObjectByLine = 0;
    zv::Ref<zv::Node> btnStart, btnNext, btnPrev;
    zv::Ref<zv::Node> videoBackgroundPlane;
    zv::Ref<zv::Node> _ARCamera;

    void OnCreate() override;
    void OnDestroy() override;
    void Start() override;

    void CreateObjects();
    void BtnNext();
    void BtnPrev();
    void BtnBack();
    void OnTrackingFound(int number);
    void OnTrackingLost(int) {}
    void ChangeDir(bool isFront);
    void PausePlayMusic();
    void PlayMusic();
    void GetGroundPlan();
    void ShuffleList();
    zv::Sequence CreateObjectsCo(int question, int typeIndex);
    void PlayWinParticals();
    void Cheer();  // 1 s after a right answer, as the objects land
    void ResetParent();
    void NextQuestion();
    zv::Sequence ChangeCameraRotation(bool isFront);
    bool IsCreating() const { return isCreating; }

  private:
    void DestroyShown();
    bool isCreating = false;
    bool isDirFront = false;
};

}  // namespace zivrel

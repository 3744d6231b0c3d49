#pragma once
// The "Numbers" scene: its controller, count mode and the number quiz.
#include <set>
#include <string>
#include <vector>

#include "content/Narration.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Sequence.h"

namespace zv {
class Button;
class ParticleEffect;
}  // namespace zv

namespace zivrel {

class CountModeHandler : public zv::Component {
    ZV_COMPONENT(CountModeHandler)
  public:
    struct CountObjects {
        std::string Index;
        zv::Ref<zv::Node> _parent;
        zv::Ref<zv::Node> objNumber;
        float pivote = 0;
        float gap = 0;
        zv::Ref<zv::Node> prfbObject;
        std::vector<std::string> objTextures;
    };

    static CountModeHandler* Instance;
    bool isArScene = true;
    std::vector<CountObjects> _objCount;
    std::vector<zv::Ref<zv::Node>> _objActive;
    zv::Ref<zv::Node> prfbParticle;
    CountObjects* _currentNum = nullptr;
    zv::Ref<zv::Node> _ARCamera;
    zv::Ref<zv::Node> _ARParent;
    bool isObjectCreating = false;
    bool isDirFront = false;

    CountModeHandler() = default;
    CountModeHandler(const CountModeHandler& o);
    void OnCreate() override;
    void OnDestroy() override;

    void OnTrackingFound(int number);
    void OnTrackingLost();
    void ResetCount();
    void ChangeDir(bool isFront);
    zv::Sequence CreateObjectsCo(int number);
    zv::Sequence InstantiateChildObj(int number);

  private:
    void DestroyActive();
    void ReturnToCard();  // the current anchor back on its card at the origin
};

class QuizModeHandler : public zv::Component {
    ZV_COMPONENT(QuizModeHandler)
  public:
    struct ObjectType {
        float xGap = 0;
        float yPos = 0;
        std::vector<std::string> objTextures;
    };
    struct QuizObjects {
        std::string Index;
        zv::Ref<zv::Node> prfbObject;
        std::vector<std::string> objTextures;
        int answer = 0;
        std::vector<ObjectType> objType;
    };

    static QuizModeHandler* Instance;
    std::vector<QuizObjects> _QuizList;
    std::vector<zv::Ref<zv::Node>> _objActive;
    zv::Ref<zv::Node> _perent;
    zv::Ref<zv::Node> ARCamera;
    zv::Ref<zv::ParticleEffect> _WinParticles;
    zv::Ref<zv::Node> _StarBurst;  // a right answer's stars over the card, beside the win effect
    int qNo = 0;
    bool isDirFront = false;

    void OnCreate() override;
    void OnDestroy() override;
    void Start() override;

    void CreateObjects();
    void Cheer();  // 1 s after a right answer, as the objects land
    void OnTrackingFound(int number);
    void OnTrackingLost() {}
    void Refresh();
    void ShuffleList();
    void PlayWinParticals();
    zv::Sequence CreateObjectsCo(int question, int typeIndex);
    zv::Sequence ResetParent(float waitTime);
    void ChangeDir(bool isFront);

  private:
    void DestroyActive();
};

class WN_Manager : public zv::Component {
    ZV_COMPONENT(WN_Manager)
  public:
    static WN_Manager* Instance;
    zv::Ref<zv::Button> btnQuestion;
    bool isQuestion = false;
    bool isQuestionPlay = false;
    bool isInvokecalled = false;
    zv::Ref<zv::Node> backgroundPlane;
    zv::Ref<zv::Node> _ARCamera;

    void OnCreate() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;

    void OnTrackingFound(int number);
    void OnTrackingLost(int number);
    void BtnQuestion();
    void BtnBack();
    void PausePlayMusic();
    void ResetQuestion();
    void PlayMusic();
    void GetGroundPlan();
    void ChangeDir(bool isFront);
    zv::Sequence ChangeCameraRotation(bool isFront);
    // After an answered question: says that a new one is ready once the voices are quiet, and
    // makes the question button bounce, for children who cannot read its caption.
    zv::Sequence QuestionReady();

  private:
    void StopQuestionReady();

    // Count mode waits for a card: "show me a card" when the scene opens without one, and again
    // after a while without one.
    WaitingPrompt showCard_{"ShowCard", 0.9, 20.0, 3};
    std::set<int> cardsInView_;
};

// Textures of every skinned part of a copy, except parts named "Static".
void TextureSkinnedParts(zv::Node& object, const std::string& texture);

}  // namespace zivrel

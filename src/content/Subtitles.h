#pragma once
// Subtitles for narration: the script of lines per narration key, the timed sequence that
// shows them one clip length each, and the text box at the bottom (or top) of the screen.
#include <map>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Sequence.h"

namespace zv {
class Text;
class ArabicText;
}  // namespace zv

namespace zivrel {

struct VoiceOverLine {
    std::string key;
    std::vector<std::string> line;
};

struct VoiceOverText {
    std::vector<VoiceOverLine> lines;
};

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class UITextSubtitle;

class SubTitleManager : public zv::Component {
    ZV_COMPONENT(SubTitleManager)
  public:
    static SubTitleManager* Instance;

    std::map<std::string, std::vector<std::string>, CaseInsensitiveLess> lines;
    std::string resourceFile = "Subtitle";
    std::string currentAudioKey;
    float clipLength = 0;
    zv::Ref<UITextSubtitle> _UITextSubtitle;
    zv::Ref<zv::Node> rootCanvas;

    void OnCreate() override;
    void OnDestroy() override;

    std::string LoadScriptFile();
    // The script's lines by narration key; a script that cannot be read gives no lines and
    // the reason in *error.
    static std::map<std::string, std::vector<std::string>, CaseInsensitiveLess> ParseScript(
        const std::string& text, std::string* error);
    void PlaySubTitle(std::string keyname);
    void StopSubTitle();
    std::vector<std::string> GetText(const std::string& textKey) const;
    zv::Sequence DoSubtitle();
};

class UITextSubtitle : public zv::Component {
    ZV_COMPONENT(UITextSubtitle)
  public:
    static UITextSubtitle* Instance;

    zv::Ref<zv::Text> textBox;
    zv::Ref<zv::ArabicText> arabicTxt;
    bool subtitleOn = false;

    void OnCreate() override;
    void OnDestroy() override;

    void SetText(std::string text);
    void Clear();
    void ArabicSupportOn();
    void SetTextOnDown();
    void SetTextOnTop();

  private:
    bool FollowLanguage();  // true for a right-to-left language
};

}  // namespace zivrel

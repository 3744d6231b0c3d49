#pragma once
// The real app, headless, reached as a person reaches it: the start-up scene, a language, the
// home menu; the driver to press what is on screen and what is heard meanwhile.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "TestHttpServer.h"
#include "activities/account/AccountManager.h"
#include "content/AssetDownloader.h"
#include "content/Languages.h"
#include "content/LocalizationManager.h"
#include "content/LocalizedLabels.h"
#include "content/Narration.h"
#include "content/RunSettings.h"
#include "content/Subtitles.h"
#include "platform/appkit/AppServices.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Screen.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/net/Reachability.h"
#include "platform/scene/SceneManager.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "shell/GUIManager.h"

namespace fs = std::filesystem;

// Yes to the download question, then the grown-up gate passed as a grown-up passes it.
#define CONFIRM_DOWNLOAD "tap Canvas/Panel_Settings/dialogBox/btnYes\n" ZV_HOLD_GATE("2.05")
using zivrel::GUIManager;
using zivrel::ScreenName;

class HomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folders_ = std::make_unique<TestFolders>("home");
        dir_ = folders_->Dir();
        zivrel::RunSettings::Current().packServer.clear();
        zv::SetForceOffline(false);
    }
    void TearDown() override {
        engine_.reset();
        services_.reset();
        zivrel::RunSettings::Current().packServer.clear();
        zivrel::RunSettings::Current().connectionTestUrl.clear();
        folders_.reset();
    }
    // A run of the app up to the home menu: a first run in the given language, or (without
    // one) a later run from the stored pack.
    void ReachHome(std::optional<int> languageIndex = 0) {
        engine_.reset();
        services_.reset();
        engine_ = std::make_unique<zv::Engine>();
        services_ = std::make_unique<zv::AppServices>(*engine_, zv::AppServicesOptions{});
        ASSERT_TRUE(engine_->Scenes().Load("Startup"));
        engine_->RunFrame();
        const std::string choose = languageIndex ? "select Canvas/panelLanguage/languageDropdown " +
                                                       std::to_string(*languageIndex) +
                                                       "\ntap Canvas/panelLanguage/btnStart\n"
                                                 : "";
        ASSERT_EQ(Script("tap Canvas/Panel_ARInfo/btnAR\n" + choose +
                         "wait-until scene Home 30\nwait 0.5\n"),
                  0);
        gui = GUIManager::Instance;
        ASSERT_NE(gui, nullptr);
        zv::Log::ClearHistory();
    }
    // The captions of the buttons a person sees now.
    std::vector<std::string> VisibleButtons() {
        std::vector<std::string> captions;
        for (auto* s : engine_->LiveScenes())
            for (auto& r : s->Roots())
                r->Walk([&](zv::Node& n) {
                    zv::Node* caption = n.FindChild("Caption");  // or beside an icon:
                    if (zv::Node* c = n.FindChild("Content"); c && !caption)
                        caption = c->FindChild("Caption");
                    if (n.ActiveInHierarchy() && n.GetComponent<zv::Button>() && caption)
                        captions.push_back(caption->GetComponent<zv::Text>()->GetText());
                });
        return captions;
    }
    int Script(const std::string& s) { return zv::Automation::RunText(s); }
    // The settings' subtitle switch, pressed as a person does, from the home menu and back.
    void TurnSubtitlesOn() {
        ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"
                         "tap Canvas/Panel_Settings/SubtitleToggle\nwait 0.5\n"
                         "tap Canvas/Panel_Settings/btnBack\nwait 0.5\n"),
                  0);
        ASSERT_EQ(zv::Prefs::GetInt("IsSubtitleOn", 0), 1);
    }
    bool Active(const std::string& path) {
        zv::Node* n = engine_->FindPath(path);
        return n && n->ActiveInHierarchy();
    }
    std::vector<std::string> Playing() { return zv::Audio::PlayingIds(); }
    bool IsPlaying(const std::string& id) {
        for (auto& p : Playing())
            if (p == id) return true;
        return false;
    }
    std::size_t Catalogues(std::string* name = nullptr) {
        std::size_t n = 0;
        for (auto* s : engine_->LiveScenes())
            for (auto& r : s->Roots())
                if (r->IsAlive() && r->name.find("_AudioController(Clone)") != std::string::npos) {
                    ++n;
                    if (name) *name = r->name;
                }
        return n;
    }
    std::string TextOf(const std::string& path) {
        return engine_->FindPath(path)->GetComponent<zv::Text>()->GetText();
    }
    // The screen rectangles of the glyphs drawn for a text node.
    std::vector<zv::Rect2> Glyphs(const std::string& path) {
        const zv::Node* node = engine_->FindPath(path);
        std::vector<zv::Rect2> out;
        for (const auto& q : services_->Ui().DrawList())
            if (q.source == node && q.kind == zv::UiTextureKind::GlyphPage) out.push_back(q.rect);
        return out;
    }
    static constexpr const char* kSubtitle = "SubtitleCanvas/SubtitleBox";
    // A loopback server with the packs built with the app, the pack of code served with a
    // fault, which the next downloads come from.
    zv::test::TestHttpServer& UsePackServer(const std::string& code, zv::test::FaultSpec fault) {
        server_ = std::make_unique<zv::test::TestHttpServer>();
        server_->ServeFolder(fs::path(*zv::Paths::FindAsset("packs/en_audio.0")).parent_path());
        server_->SetFault("/" + code + "_audio.0", fault);
        EXPECT_TRUE(server_->Start());
        zivrel::RunSettings::Current().packServer = server_->BaseUrl();
        return *server_;
    }
    // A language switch has ended: the menu titled in that language, its catalogue alone.
    void ExpectSwitchedTo(const std::string& code, const std::string& title) {
        auto settled = [&] {
            return GUIManager::Instance && zv::Prefs::GetString("CurrentLanguage", "") == code &&
                   TextOf("Canvas/Panel_Home/Title") == title && Catalogues() == 1;
        };
        EXPECT_TRUE(engine_->RunUntil(settled, 30))
            << "\"" << zv::Prefs::GetString("CurrentLanguage", "") << "\"";
        std::string name;
        EXPECT_EQ(Catalogues(&name), 1u);
        EXPECT_EQ(name.rfind(code, 0), 0u) << name;
        EXPECT_EQ(GUIManager::_CurrentLanguage(), code);
    }

    std::unique_ptr<TestFolders> folders_;
    fs::path dir_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::AppServices> services_;
    GUIManager* gui = nullptr;
    std::unique_ptr<zv::test::TestHttpServer> server_;
};

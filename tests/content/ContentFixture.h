/*
 * Stands up an engine with its UI and sound on top of the base engine fixture, and writes one
 * small string table per language, each holding the single key "start". Tests pass a scene as JSON
 * text to Load and then fetch components by node path with Get.
 */
#pragma once
#include "EngineFixture.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/core/Prefs.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/UiSystem.h"

// An engine with the UI and a silent sound engine, and the tables of two or three languages.
class ContentTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ui = std::make_unique<zv::UiSystem>(engine());
        sound = std::make_unique<zv::SoundEngine>(engine(), true);
        WriteAsset("resources/Letter_EN.txt", R"({"start": "Start"})");
        WriteAsset("resources/Letter_HB.txt", R"({"start": "התחל"})");
        WriteAsset("resources/Letter_AR.txt", R"({"start": "ابدأ"})");
        WriteAsset("resources/Letter_RU.txt", R"({"start": "Начать"})");
    }
    // The engine is destroyed first, while the sound engine and the UI built on it still exist, so
    // scene objects torn down with it can still reach them.
    void TearDown() override {
        engine_.reset();
        sound.reset();
        ui.reset();
        EngineTest::TearDown();
    }
    // Runs one frame after loading, so components have started when it returns. A failed assertion
    // leaves only this helper, and the calling test goes on.
    void Load(const std::string& json) {
        std::string error;
        ASSERT_TRUE(engine().Scenes().LoadFromText("Test", json, &error)) << error;
        engine().RunFrame();
    }
    // Null when the path finds no node.
    template <class T>
    T* Get(const std::string& path) {
        zv::Node* n = engine().FindPath(path);
        return n ? n->GetComponent<T>() : nullptr;
    }
    std::unique_ptr<zv::UiSystem> ui;
    std::unique_ptr<zv::SoundEngine> sound;
};

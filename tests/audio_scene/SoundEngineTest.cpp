/*
 * Builds small sound catalogues on scene nodes and plays them through the static zv::Audio calls,
 * checking that what plays follows engine time, the paused state of the application and the life
 * of the node. Each catalogue comes from a description plus a map of constant tones. Sounds are
 * started first, then frames are run and the playing ids read back.
 */
#include "EngineFixture.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/scene/SceneManager.h"

namespace {

zv::AudioClipPtr Tone(const std::string& name, double seconds) {
    return std::make_shared<zv::AudioClip>(
        name, 8000, 1, std::vector<float>(static_cast<std::size_t>(seconds * 8000), 0.1f));
}

zv::CatalogueDesc Desc(const std::string& name, const std::string& item, int variants) {
    zv::CatalogueDesc d;
    d.name = name;
    zv::CategoryDesc c;
    c.name = "Narration";
    zv::ItemDesc i;
    i.id = item;
    // Variant ids run item_0, item_1 and so on. MakeCatalogue builds its clip map keys by the same
    // rule, so the two must change together.
    for (int v = 0; v < variants; ++v) i.variants.push_back({item + "_" + std::to_string(v), 1.0f});
    c.items.push_back(i);
    d.categories.push_back(c);
    return d;
}

}  // namespace

class SoundTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        EmptyScene();
        sound = std::make_unique<zv::SoundEngine>(engine(), true);
    }
    void TearDown() override {
        // The engine goes first, so the sound engine built on it still exists while it shuts down.
        engine_.reset();
        sound.reset();
        EngineTest::TearDown();
    }
    zv::AudioController* MakeCatalogue(const std::string& name, const std::string& item,
                                       int variants, double seconds) {
        zv::Node* n = engine().CreateNode(name);
        auto* ac = n->AddComponent<zv::AudioController>();
        zv::AudioCatalogue::ClipMap clips;
        for (int v = 0; v < variants; ++v) {
            auto id = item + "_" + std::to_string(v);
            clips[id] = Tone(id, seconds);
        }
        ac->Build(Desc(name, item, variants), clips);
        return ac;
    }
    std::unique_ptr<zv::SoundEngine> sound;
};

TEST_F(SoundTest, CataloguesPlayOnEngineTimeAndGoWithTheirObject) {
    auto* en = MakeCatalogue("EN_AudioController(Clone)", "RightAnswer-EN", 3, 1.0);
    MakeCatalogue("AudioController_additional_Music", "BackgroundMusic", 1, 5.0);
    auto music = zv::Audio::PlayMusic("BackgroundMusic");
    auto said = zv::Audio::Play("RightAnswer-EN");
    ASSERT_TRUE(said);
    engine().RunFrame();
    EXPECT_EQ(zv::Audio::PlayingIds(),
              (std::vector<std::string>{"BackgroundMusic", "RightAnswer-EN"}));
    EXPECT_EQ(zv::Audio::LastClipName(), said->ClipName());
    auto* item = zv::Audio::FindItem("RightAnswer-EN");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Variants().size(), 3u);
    // 1.1 s is past the end of the 1 s answer but well inside the 5 s music.
    engine().RunFor(1.1);
    EXPECT_EQ(zv::Audio::PlayingIds(), (std::vector<std::string>{"BackgroundMusic"}));
    // The app in the background: nothing plays on.
    engine().SetApplicationPaused(true);
    engine().RunFrame();
    EXPECT_TRUE(zv::Audio::Playing().empty());
    engine().SetApplicationPaused(false);
    engine().RunFrame();
    // The music was held back by the pause, not ended: it counts as playing again.
    EXPECT_EQ(zv::Audio::Playing().size(), 1u);
    // The catalogue goes with its node, so both lookup and play now give null.
    engine().DestroyNow(en->GetNode());
    EXPECT_EQ(zv::Audio::FindItem("RightAnswer-EN"), nullptr);
    EXPECT_EQ(zv::Audio::Play("RightAnswer-EN"), nullptr);
}

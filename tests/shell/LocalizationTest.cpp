/*
 * Checks the localization service inside a running engine, and the language table without one. The
 * fixture writes small tables as assets, loads a scene holding the service and keeps the pointer
 * it publishes. Each load then follows the stored "CurrentLanguage" preference, so the tests steer
 * the service by writing that preference before calling setLocalization.
 */
#include "EngineFixture.h"
#include "content/Languages.h"
#include "content/LocalizationManager.h"
#include "platform/base/Text.h"
#include "platform/core/Prefs.h"
#include "platform/scene/SceneManager.h"

using zivrel::LocalizationManager;

class LocalizationTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteAsset("resources/Letter_EN.txt", R"({"start": "Start", "hello": "Hello"})");
        // Has no "hello", which lets a test tell a replaced table from a merged one.
        WriteAsset("resources/Letter_HB.txt", R"({"start": "התחל"})");
        // Valid JSON but an array, so the file is found and the load still has to fail.
        WriteAsset("resources/Letter_FR.txt", R"(["not", "an", "object"])");
        ASSERT_TRUE(engine().Scenes().LoadFromText(
            "Startup",
            R"({"nodes": [{"name": "Loc", "components": [{"type": "LocalizationManager"}]}]})"));
        loc = LocalizationManager::instance;
        // A fatal failure here keeps the test body from running, so the tests use loc without
        // checking it.
        ASSERT_NE(loc, nullptr);
    }
    LocalizationManager* loc = nullptr;
};

TEST_F(LocalizationTest, LoadsTheStoredLanguageAndAnnouncesEveryLoad) {
    EXPECT_FALSE(loc->GetIsReady());
    std::vector<std::string> order;
    loc->SubscribeLanguageChanged([&] { order.push_back("a"); });
    loc->SubscribeLanguageChanged([&] { order.push_back("b"); });
    loc->setLocalization();  // nothing stored: English
    EXPECT_TRUE(loc->GetIsReady());
    EXPECT_EQ(loc->GetLocalizedValue("start"), "Start");
    EXPECT_EQ(loc->GetLocalizedValue("Start"), "Localized text not found");  // no case folding
    loc->setLocalization();
    // Two loads times two subscribers, in subscription order; reloading the same language
    // announces again.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_TRUE(zv::Log::Contains("Load File ... : localizedText_EN"));
    EXPECT_TRUE(zv::Log::Contains("Localization Set Or Reset ....... "));

    zv::Prefs::SetString("CurrentLanguage", "HB");
    loc->setLocalization();
    EXPECT_EQ(loc->GetLocalizedValue("start"), "התחל");
    EXPECT_EQ(loc->GetLocalizedValue("hello"), "Localized text not found");  // replaced, not merged
}

TEST_F(LocalizationTest, MissingOrBadTableEmptiesItKeepsReadyAndRaisesNothing) {
    loc->setLocalization();
    int events = 0;
    // Subscribed after the good English load, so the counter sees only the failing loads that
    // follow.
    loc->SubscribeLanguageChanged([&] { ++events; });
    zv::Prefs::SetString("CurrentLanguage", "RU");
    try {
        loc->setLocalization();
        // Returns from the test; without it a load that throws nothing would skip the catch
        // unnoticed.
        FAIL() << "no error";
    } catch (const zivrel::LocalizationError& e) {
        EXPECT_STREQ(e.what(), "Localization Error!: RU does not have a .txt resource!");
    }
    EXPECT_TRUE(loc->localizedText.empty());
    // Ready was set by the English load and a failed one leaves it set, so lookups fall back to
    // the not-found text.
    EXPECT_TRUE(loc->GetIsReady());
    EXPECT_EQ(loc->GetLocalizedValue("start"), "Localized text not found");
    zv::Prefs::SetString("CurrentLanguage", "FR");
    EXPECT_THROW(loc->setLocalization(), zivrel::LocalizationError);
    EXPECT_EQ(events, 0);
}

TEST_F(LocalizationTest, ASecondServiceDestroysItselfAndTheFirstSurvivesLoads) {
    ASSERT_TRUE(engine().Scenes().LoadFromText(
        "Startup",
        R"({"nodes": [{"name": "Loc", "components": [{"type": "LocalizationManager"}]}]})"));
    // The duplicate is counted only after a frame has run.
    engine().RunFrame();
    EXPECT_EQ(LocalizationManager::instance, loc);
    EXPECT_EQ(engine().FindComponents<LocalizationManager>().size(), 1u);
}

TEST(Languages, CodesIndicesAndDerivedNames) {
    using namespace zivrel::languages;
    const int count = static_cast<int>(Table().size());
    // The round trip also proves the codes unique: two rows sharing one could not both get their
    // own index back.
    for (int i = 0; i < count; ++i) EXPECT_EQ(IndexOf(*CodeOf(i)), i);
    // One past the last index, then one before the first.
    EXPECT_FALSE(CodeOf(count));
    EXPECT_FALSE(CodeOf(-1));
    EXPECT_FALSE(IndexOf("DE"));
    EXPECT_TRUE(IsRightToLeft("HB"));
    EXPECT_TRUE(IsRightToLeft("AR"));
    EXPECT_FALSE(IsRightToLeft("RU"));
    EXPECT_EQ(TableName("HB"), "Letter_HB");
    // The pack path uses the code in lower case, unlike the table and object names.
    EXPECT_TRUE(PackPath("HB").ends_with("/SoundAssets/hb_audio.0"));
    EXPECT_EQ(CatalogueObjectName("HB"), "HB_AudioController(Clone)");
    // The shaped caption: presentation forms in visual order. Hebrew's caption is written as
    // the dropdown shows it.
    ASSERT_TRUE(ShapedCaption("AR"));
    EXPECT_EQ(zv::DecodeUtf8(*ShapedCaption("AR")),
              (std::u32string{0xFEF0, 0xFE91, 0xFEAE, 0xFECB}));
    EXPECT_FALSE(ShapedCaption("HB"));
    EXPECT_FALSE(ShapedCaption("EN"));
}

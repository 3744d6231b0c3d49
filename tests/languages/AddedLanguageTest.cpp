// A language added as data alone: the fixture row (German) joins the shipped table, with its
// small table and narration file. Its pack builds from the row, the regenerated start-up scene
// lists it, choosing it there shows its own texts, and the first run reaches Home in it.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "PackBuilder.h"
#include "content/Languages.h"
#include "content/LocalizedLabels.h"
#include "platform/appkit/AppServices.h"
#include "platform/archive/SoundPack.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Prefs.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kSource = ZV_TEST_SOURCE_DIR;
const fs::path kFixture = kSource / "tests" / "languages" / "fixture";

// A file that cannot be read comes back as an empty string. Callers that hand the result to
// json::parse then get its parse exception.
std::string Read(const fs::path& p) {
    return zv::Paths::ReadFile(p.string()).value_or("");
}

// An ofstream creates the file but not its folders, so those are made first. The temporary stream
// closes at the end of the statement, so the bytes are on disk before the next step reads them.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Speech stand-in: a tone as long as the text would take to say.
std::optional<zv::packs::PcmClip> Tone(const std::string& text, const zv::packs::Voice&,
                                       std::string*) {
    zv::packs::PcmClip clip;
    clip.sampleRate = 22050;
    // 0.05 seconds for each byte of text: 20 bytes give 1 second, which is 22050 samples. The
    // count is of bytes, so a UTF-8 umlaut counts twice, and an empty text gives an empty clip.
    clip.samples.resize(
        static_cast<std::size_t>(0.05 * static_cast<double>(text.size()) * clip.sampleRate));
    // A 440 Hz sine at half of full scale. The divisor repeats the sample rate set above, so the
    // two must change together or the pitch shifts.
    for (std::size_t i = 0; i < clip.samples.size(); ++i)
        clip.samples[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 *
                                                             static_cast<double>(i) / 22050.0));
    return clip;
}

// What someone adding the language writes, laid out the way the repository holds it: the
// table with the row added, the narration folder, the Letter_ table; then the start-up scene
// regenerated from the table and the language's pack built from its row.
struct AddedLanguage {
    // Belongs to this object alone: the random suffix keeps test runs apart, and the destructor
    // removes the whole tree.
    fs::path root;
    // Doubles as the success flag: it stays empty when the table does not parse and is cleared
    // when the pack does not build.
    std::vector<zivrel::languages::LanguageRow> rows;
    std::vector<zv::packs::SubtitleEntry> subtitles;
    std::string error;

    // The order matters: the table, narration and letter files must be in place under root before
    // the script and the pack builder run, and the table is then read back from there instead of
    // being reused from memory.
    AddedLanguage() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("zivrel-added-language-" + std::to_string(rd()));
        json table = json::parse(Read(kSource / "assets" / "languages.json"));
        // Appended, so the added row is the last one. The first-run test relies on this when it
        // works out the row's index in the list.
        table["languages"].push_back(json::parse(Read(kFixture / "row.json")));
        Write(root / "assets" / "languages.json", table.dump(1));
        Write(root / "assets" / "narration" / "voice.json",
              Read(kSource / "assets" / "narration" / "voice.json"));
        Write(root / "assets" / "narration" / "de.json", Read(kFixture / "de.json"));
        Write(root / "assets" / "resources" / "Letter_DE.txt", Read(kFixture / "Letter_DE.txt"));
        fs::create_directories(root / "tools" / "scenegen");
        fs::create_directories(root / "assets" / "scenes");
        // Takes the scripts directly in that folder and does not descend into subfolders. They are
        // copied so that the run below starts the copy under root, not the one in the source tree.
        for (const auto& e : fs::directory_iterator(kSource / "tools" / "scenegen"))
            if (e.path().extension() == ".py")
                fs::copy_file(e.path(), root / "tools" / "scenegen" / e.path().filename());
        const std::string generate = std::string(ZV_TEST_PYTHON) + " " +
                                     (root / "tools" / "scenegen" / "startup.py").string();
        if (std::system(generate.c_str()) != 0) error = "startup.py failed";

        auto parsed =
            zivrel::languages::ParseLanguageTable(Read(root / "assets" / "languages.json"), &error);
        if (parsed) rows = *parsed;
        // A failed build empties the rows, which is what SetUp looks at; the reason stays in error
        // for its message.
        if (parsed && !zv::packs::BuildLanguagePacks(rows, (root / "assets" / "narration").string(),
                                                     (root / "assets" / "packs").string(), "DE",
                                                     Tone, {}, &subtitles, &error))
            rows.clear();
    }
    ~AddedLanguage() {
        // With an error_code, remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// One AddedLanguage serves the whole suite, since running the script and building the pack once is
// enough. The engine and services are made afresh by a test that calls Start.
class AddedLanguageTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { added_ = new AddedLanguage(); }
    static void TearDownTestSuite() {
        delete added_;
        added_ = nullptr;
    }
    void SetUp() override {
        zv::Log::SetStderr(false);
        // A fatal failure here makes gtest skip the test body, so no test runs on a half-made
        // language.
        ASSERT_FALSE(added_->rows.empty()) << added_->error;
    }
    void TearDown() override {
        // The services were built on a reference to the engine, so they go first. The table and
        // asset roots are process-wide and are put back only when nothing built on them is left.
        services_.reset();
        engine_.reset();
        zivrel::languages::UseShippedTable();
        zv::Paths::ResetAssetRoots();
    }
    // The app on the start-up scene with the added language's table and files in place.
    void Start() {
        // The table, folders and prefs are set before the engine exists, so the start-up scene
        // loads with all of them in force.
        zivrel::languages::UseTable(added_->rows);
        zv::Paths::AddAssetRoot((added_->root / "assets").string());
        zv::Paths::SetDataDir((added_->root / "data").string());
        zv::Paths::SetConfigDir((added_->root / "config").string());
        zv::Prefs::Open((added_->root / "config" / "prefs.json").string());
        engine_ = std::make_unique<zv::Engine>();
        services_ = std::make_unique<zv::AppServices>(*engine_, zv::AppServicesOptions{});
        ASSERT_TRUE(engine_->Scenes().Load("Startup"));
        engine_->RunFrame();
    }
    std::string TextAt(const std::string& path) {
        zv::Node* n = engine_->FindPath(path);
        auto* t = n ? n->GetComponent<zv::Text>() : nullptr;
        // A missing node or text component gives a message with the path, so the failed comparison
        // says where it looked.
        return t ? t->GetText() : "<no text at " + path + ">";
    }
    // Reads the source fixture, not the copy under root, so expected texts do not pass through the
    // tree being tested. A key that is not there makes at() throw.
    static std::string Fixture(const std::string& key) {
        return json::parse(Read(kFixture / "Letter_DE.txt")).at(key).get<std::string>();
    }

    static AddedLanguage* added_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::AppServices> services_;
};

AddedLanguage* AddedLanguageTest::added_ = nullptr;

}  // namespace

TEST_F(AddedLanguageTest, ItsPackHoldsItsNarrationUnderItsCodeAndItsSubtitles) {
    std::string error;
    auto asset = zv::SoundPack::Install((added_->root / "assets" / "packs" / "de_audio.0").string(),
                                        "DE_AudioController", &error);
    ASSERT_TRUE(asset) << error;
    std::set<std::string> ids;
    // Ids are pooled over the categories: the test asks whether a clip is in the pack, not where
    // it is filed.
    for (const auto& category : asset->desc.categories)
        for (const auto& item : category.items) ids.insert(item.id);
    for (const char* id : {"Number_1-DE", "Number_10-DE", "NumberInfo-DE", "RightAnswer-DE"})
        EXPECT_TRUE(ids.count(id)) << id;
    // The row says the language has subtitles: the builder hands its lines on.
    std::set<std::string> keys;
    for (const auto& e : added_->subtitles) keys.insert(e.key);
    EXPECT_TRUE(keys.count("NumberInfo-DE"));
    // This key has the item id followed by a second, numbered name, while the one above is the
    // bare item id.
    EXPECT_TRUE(keys.count("RightAnswer-DE-RightAnswer-DE_1"));
}

TEST_F(AddedLanguageTest, ChosenInTheFirstRunListItShowsItsTextsAndReachesHomeWithItsPack) {
    Start();
    ASSERT_EQ(zv::Automation::RunText("call Loader.BtnAR\nwait 0.5\n"), 0);
    const std::string list = "Canvas/panelLanguage/languageDropdown";
    // The zero-based index of the last row, counted from the table, so it follows when the shipped
    // table grows.
    const int seventh = static_cast<int>(added_->rows.size()) - 1;
    ASSERT_EQ(
        zv::Automation::RunText("select " + list + " " + std::to_string(seventh) + "\nwait 0.2\n"),
        0);
    // The choice must already be stored here, before the start button is tapped.
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), "DE");
    EXPECT_EQ(TextAt(list + "/Caption"), "Deutsch");
    EXPECT_EQ(TextAt("Canvas/panelLanguage/Title"), Fixture("choose_language"));

    ASSERT_EQ(zv::Automation::RunText("tap Canvas/panelLanguage/btnStart\n"
                                      "wait-until scene Home 30\nwait 0.5\n"),
              0);
    EXPECT_EQ(zv::Prefs::GetInt("isLanguage", 0), 1);
    bool installed = false;
    // Every live scene is searched, so the pack's object is found whichever scene holds it.
    for (auto* s : engine_->LiveScenes())
        for (auto& r : s->Roots()) installed |= r->name == "DE_AudioController(Clone)";
    EXPECT_TRUE(installed);
    int shown = 0;
    for (auto* label : engine_->FindComponents<zivrel::LocalizedText>())
        if (label->key == "menu_numbers" && label->txt.Get()) {
            EXPECT_EQ(label->txt->GetText(), Fixture("menu_numbers"));
            ++shown;
        }
    // Without this count the loop would also pass when no label with that key exists.
    EXPECT_GT(shown, 0);
}

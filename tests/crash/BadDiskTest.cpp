// The real app on a read-only data folder and on a disk that fills up during a download: it
// says so, stays usable, and loses neither the stored pack nor the preferences.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "AppRun.h"
#include "EngineFixture.h"
#include "TestHttpServer.h"

namespace fs = std::filesystem;
using crashtest::Home;
using crashtest::RunApp;
using crashtest::RunResult;
using crashtest::RunSpec;
using nlohmann::json;

namespace {

// Makes a folder read-only for the app: a read-only bind mount where we may mount (root),
// otherwise the permission bits (which bind everyone but root).
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const fs::path& dir) : dir_(dir) {
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            mounted_ = true;
            if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0)
                why_ = std::string("read-only remount failed: ") + std::strerror(errno);
        } else {
            for (auto& e : fs::recursive_directory_iterator(dir))
                if (e.is_directory()) ::chmod(e.path().c_str(), 0555);
            ::chmod(dir.c_str(), 0555);
        }
        const fs::path probe = dir / "probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            if (why_.empty()) why_ = "the folder stays writable (root without mount rights)";
        }
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        ::chmod(dir_.c_str(), 0755);
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(dir_, ec))
            if (e.is_directory()) ::chmod(e.path().c_str(), 0755);
    }
    // Empty when the folder really is read-only; otherwise why not.
    const std::string& Unavailable() const { return why_; }

  private:
    fs::path dir_;
    bool mounted_ = false;
    std::string why_;
};

const json* Object(const json& dump, const std::string& path) {
    for (auto& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

bool Active(const json& dump, const std::string& path) {
    const json* o = Object(dump, path);
    return o && (*o)["active"].get<bool>();
}

enum class Disk { ReadOnly, Full };
enum class Step { FirstRun, LaterRun, HomeSwitch };

struct Case {
    const char* name;
    Disk disk;
    Step step;
};

class BadDiskTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        server_.ServeFolder(ZV_TEST_PACK_DIR);
        server_.Serve("/ok", "ok");
        ASSERT_TRUE(server_.Start());
        home_.root = dir_.Dir();
    }

    RunSpec Spec(const std::string& script) const {
        RunSpec s;
        s.script = script + "dump " + (home_.root / "dump.json").string() + "\n";
        s.extraArgs = {"--pack-server", server_.BaseUrl(), "--connection-test-url",
                       server_.Url("/ok")};
        return s;
    }
    json Dump() const {
        return json::parse(crashtest::ReadText(home_.root / "dump.json").value_or("{}"));
    }
    std::string Prefs() const { return crashtest::ReadText(home_.Prefs()).value_or(""); }

    static constexpr const char* kFirstRun =
        "call Loader.BtnAR\nselect Canvas/panelLanguage/languageDropdown 1\n"
        "call Loader.BtnStart\n";
    static constexpr const char* kLaterRun = "call Loader.BtnAR\nwait-until scene Home 60\n";
    static constexpr const char* kSwitchToRussian =
        "tap Canvas/Panel_Home/btnSetting\nwait 0.3\n"
        "select Canvas/Panel_Settings/LanguageDropdown 5\n"
        "tap Canvas/Panel_Settings/dialogBox/btnYes\n" ZV_HOLD_GATE("2.05");

    TestFolders dir_{"crash-disk"};
    Home home_;
    zv::test::TestHttpServer server_;
};

TEST_P(BadDiskTest, SaysSoStaysUsableAndKeepsWhatIsStored) {
    const Case c = GetParam();
    fs::create_directories(home_.Data());
    if (c.step != Step::FirstRun) {
        // A Hebrew install from an earlier run, with a volume the user chose.
        RunResult r = RunApp(home_,
                             Spec(std::string(kFirstRun) + "wait-until scene Home 60\n" +
                                  "tap Canvas/Panel_Home/btnSetting\nwait 0.3\n" +
                                  "slide Canvas/Panel_Settings/VolumeSlider 0.25\n"),
                             "install");
        ASSERT_TRUE(r.Finished()) << r.output;
    }
    const std::string prefsBefore = Prefs();

    std::string script = c.step == Step::FirstRun ? std::string(kFirstRun) + "wait 3\n"
                         : c.step == Step::LaterRun
                             ? std::string(kLaterRun)
                             : std::string(kLaterRun) + kSwitchToRussian +
                                   // The error comes when the write fails, however slowly a
                                   // loaded machine gets there.
                                   "wait-until active Canvas/Panel_Settings/panelError 30\n";
    RunSpec spec = Spec(script);
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (c.disk == Disk::ReadOnly) {
        readOnly = std::make_unique<ReadOnlyFolder>(home_.Data());
        if (!readOnly->Unavailable().empty()) GTEST_SKIP() << readOnly->Unavailable();
    } else {
        // Room for the preferences and the log, not for a pack.
        spec.fileSizeLimit = 200 * 1024;
    }
    RunResult r = RunApp(home_, spec, "bad");
    readOnly.reset();
    ASSERT_TRUE(r.Finished()) << r.output;  // no crash, and the script's waits all met
    const json dump = Dump();

    const std::string failed = c.disk == Disk::ReadOnly ? "cannot open" : "cannot write";
    switch (c.step) {
        case Step::FirstRun:
            EXPECT_EQ(dump["scene"], "Startup");
            EXPECT_TRUE(Active(dump, "Canvas/Panel_Error"));
            EXPECT_EQ((*Object(dump, "Canvas/Panel_Error/errorText"))["text"],
                      "Cannot Save Assets On This Device !!");
            // Under a title that says so too ("אי אפשר לשמור" in display order), not
            // "no connection".
            EXPECT_EQ((*Object(dump, "Canvas/Panel_Error/Title"))["text"], "רומשל רשפא יא");
            EXPECT_NE(r.output.find("download failed"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find(failed), std::string::npos) << r.output;
            EXPECT_NE(dump["prefs"].value("isLanguage", 0), 1);
            break;
        case Step::LaterRun:
            EXPECT_EQ(dump["scene"], "Home");
            break;
        case Step::HomeSwitch:
            EXPECT_EQ(dump["scene"], "Home");
            EXPECT_FALSE(Active(dump, "Canvas/Panel_Settings/dialogBox"));
            EXPECT_FALSE(Active(dump, "Canvas/Panel_Settings/AssetDownloadBar"));
            EXPECT_NE(r.output.find(failed), std::string::npos) << r.output;
            EXPECT_EQ(dump["prefs"]["CurrentLanguage"], "HB");
            // The error panel names the disk, not the network: "אי אפשר לשמור", held in
            // display order as the app speaks Hebrew here.
            EXPECT_EQ((*Object(dump, "Canvas/Panel_Settings/panelError/Title"))["text"],
                      "רומשל רשפא יא");
            break;
    }
    // Nothing half-written is left where a pack belongs, and what was stored is intact.
    EXPECT_FALSE(fs::exists(home_.Pack("ru")));
    EXPECT_FALSE(fs::exists(home_.Pack("hb").string() + ".part"));
    EXPECT_FALSE(fs::exists(home_.Pack("ru").string() + ".part"));
    if (c.step != Step::FirstRun) {
        EXPECT_EQ(crashtest::ReadText(home_.Pack("hb")), crashtest::BuiltPack("HB"));
        EXPECT_EQ(json::parse(Prefs()), json::parse(prefsBefore));
    }

    // Once the disk is good again, the next start gets to Home in Hebrew.
    r = RunApp(home_,
               Spec(c.step == Step::FirstRun ? std::string(kFirstRun) + "wait-until scene Home 60\n"
                                             : kLaterRun),
               "after");
    ASSERT_TRUE(r.Finished()) << r.output;
    EXPECT_EQ(Dump()["prefs"]["CurrentLanguage"], "HB");
    EXPECT_EQ(crashtest::ReadText(home_.Pack("hb")), crashtest::BuiltPack("HB"));
}

INSTANTIATE_TEST_SUITE_P(
    Disks, BadDiskTest,
    ::testing::Values(Case{"ReadOnlyFirstRun", Disk::ReadOnly, Step::FirstRun},
                      Case{"ReadOnlyLaterRun", Disk::ReadOnly, Step::LaterRun},
                      Case{"ReadOnlyLanguageSwitch", Disk::ReadOnly, Step::HomeSwitch},
                      Case{"FullFirstRun", Disk::Full, Step::FirstRun},
                      Case{"FullLanguageSwitch", Disk::Full, Step::HomeSwitch}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

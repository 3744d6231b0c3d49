#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "platform/core/Prefs.h"

TEST_F(EngineTest, PrefsKeepTypesAndDefaultsAcrossARestart) {
    const std::string path = zv::Prefs::FilePath();
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", "EN"), "EN");
    EXPECT_EQ(zv::Prefs::GetInt("isLanguage", 0), 0);
    EXPECT_FLOAT_EQ(zv::Prefs::GetFloat("Volume", 1.0f), 1.0f);
    // A child process writes; this one reads the file back as a new run would.
    pid_t pid = fork();
    if (pid == 0) {
        zv::Prefs::Open(path);
        zv::Prefs::SetString("CurrentLanguage", "HB");
        zv::Prefs::SetInt("isLanguage", 1);
        zv::Prefs::SetFloat("Volume", 1.0f);
        _exit(zv::Prefs::Flush() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    zv::Prefs::Reload();
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", "EN"), "HB");
    EXPECT_EQ(zv::Prefs::GetInt("isLanguage", 0), 1);
    EXPECT_FLOAT_EQ(zv::Prefs::GetFloat("Volume", 0.5f), 1.0f);  // a float, even when whole
    EXPECT_EQ(zv::Prefs::GetInt("Volume", -1), -1);              // not an int
    EXPECT_TRUE(zv::Prefs::HasKey("isLanguage"));
}

TEST_F(EngineTest, ManyWritesInOneFrameCostOneFileWrite) {
    const int before = zv::Prefs::WriteCount();
    for (int i = 0; i <= 100; ++i) zv::Prefs::SetFloat("Volume", i / 100.0f);
    engine().RunFrame();
    EXPECT_EQ(zv::Prefs::WriteCount(), before + 1);
    engine().RunFrame();
    EXPECT_EQ(zv::Prefs::WriteCount(), before + 1);
}

TEST_F(EngineTest, DamagedPrefsFileGivesDefaultsAndAWarning) {
    const std::string path = zv::Prefs::FilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    for (const char* junk : {"{\"Volume\": 0.", "[1, 2]", "\x01\x02garbage"}) {
        std::ofstream(path) << junk;
        zv::Log::ClearHistory();
        zv::Prefs::Reload();
        EXPECT_FLOAT_EQ(zv::Prefs::GetFloat("Volume", 1.0f), 1.0f);
        EXPECT_TRUE(zv::Log::Contains("damaged")) << junk;
    }
}

TEST_F(EngineTest, PrefsSurviveAProcessKilledWhileWriting) {
    // Each child keeps writing new values; killed at an arbitrary moment, the file must
    // still parse and hold one of the values written.
    const std::string path = zv::Prefs::FilePath();
    for (int round = 0; round < 20; ++round) {
        pid_t pid = fork();
        if (pid == 0) {
            zv::Prefs::Open(path);
            for (int i = 0;; ++i) {
                zv::Prefs::SetInt("isLanguage", i);
                zv::Prefs::SetString("CurrentLanguage", std::string(200 + i % 50, 'x'));
                zv::Prefs::Flush();
            }
        }
        usleep(2000 + static_cast<useconds_t>(round * 700));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        zv::Log::ClearHistory();
        zv::Prefs::Reload();
        EXPECT_FALSE(zv::Log::Contains("damaged")) << "round " << round;
        if (zv::Prefs::HasKey("isLanguage")) {
            const int v = zv::Prefs::GetInt("isLanguage", -1);
            EXPECT_GE(v, 0);
            EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", "").size(), 200u + v % 50);
        }
    }
}

namespace {

// The app's keys, declared for one test as the app declares them.
class DeclaredKeys {
  public:
    DeclaredKeys() {
        zv::Prefs::DeclareKeys({{"CurrentLanguage", zv::PrefType::String},
                                {"isLanguage", zv::PrefType::Int},
                                {"Volume", zv::PrefType::Float},
                                {"IsSubtitleOn", zv::PrefType::Int}});
    }
    ~DeclaredKeys() { zv::Prefs::DeclareKeys({}); }
};

std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

}  // namespace

TEST_F(EngineTest, HostilePrefsFilesGiveTheKnownKeysOrTheDefaultsAndAWarning) {
    // Each used to be kept and written back, recursively: deep nesting crashed every start,
    // or grew the file a thousandfold; a link to /dev/zero was read until memory ran out.
    DeclaredKeys keys;
    const std::string path = zv::Prefs::FilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    struct Case {
        const char* name;
        std::string text;  // empty: a link to /dev/zero
        const char* warning;
        std::string kept;  // what the store holds afterwards
    };
    const Case cases[] = {
        {"20,000 levels under an unknown key", "{\"Volume\": 0.5, \"x\": " + Nested(20'000) + "}",
         "ignored keys", R"({"Volume":0.5})"},
        {"100,000 levels", "{\"x\": " + Nested(100'000) + "}", "larger than 65536 bytes", "{}"},
        {"a link to /dev/zero", "", "not a regular file", "{}"},
        {"wrong types",
         R"({"CurrentLanguage": 5, "isLanguage": "1", "Volume": "loud", "IsSubtitleOn": 1e10})",
         "ignored keys", "{}"},
        {"out of range", R"({"Volume": 1e308, "isLanguage": 4294967297})", "ignored keys", "{}"},
        {"a whole-number volume", R"({"Volume": 1, "isLanguage": 1})", "",
         R"({"isLanguage":1,"Volume":1.0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.text.empty())
            std::filesystem::create_symlink("/dev/zero", path);
        else
            std::ofstream(path) << c.text;
        zv::Log::ClearHistory();
        zv::Prefs::Reload();
        EXPECT_EQ(nlohmann::json::parse(zv::Prefs::AllAsJson()), nlohmann::json::parse(c.kept));
        if (*c.warning) {
            EXPECT_EQ(zv::Log::Count(c.warning), 1u);
        }
        EXPECT_FLOAT_EQ(zv::Prefs::GetFloat("Volume", 1.0f),
                        std::string(c.name) == "20,000 levels under an unknown key" ? 0.5f : 1.0f);
        // The next write holds the known keys only.
        zv::Prefs::SetInt("IsSubtitleOn", 1);
        ASSERT_TRUE(zv::Prefs::Flush());
        EXPECT_LT(std::filesystem::file_size(path), 200u);
    }
}

TEST_F(EngineTest, UnwritablePrefsWarnOnceAndAreWrittenWhenTheyCanBe) {
    // A file where the config folder belongs: nothing can be created under it.
    const auto blocker = std::filesystem::path(zv::Prefs::FilePath()).parent_path() / "blocked";
    std::filesystem::create_directories(blocker.parent_path());
    std::ofstream(blocker) << "not a folder";
    zv::Prefs::Open((blocker / "prefs.json").string());
    const int failedBefore = zv::Prefs::FailedWriteCount();
    for (int i = 0; i < 300; ++i) {  // the volume slider writes every frame
        zv::Prefs::SetFloat("Volume", static_cast<float>(i) / 300.0f);
        engine().RunFrame();
    }
    EXPECT_EQ(zv::Log::Count("cannot write preferences"), 1u);
    EXPECT_EQ(zv::Prefs::FailedWriteCount() - failedBefore, 1);
    std::filesystem::remove(blocker);
    // Tried again after a second, not at every frame, and then it holds the last value.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    engine().RunFrame();
    EXPECT_TRUE(zv::Log::Contains("preferences written again"));
    std::ifstream in(blocker / "prefs.json");
    EXPECT_EQ(nlohmann::json::parse(in)["Volume"].get<float>(), 299.0f / 300.0f);
}

TEST_F(EngineTest, PrefsAreOwnerOnlyAndNeverWrittenThroughAPlantedLink) {
    const std::filesystem::path root = std::filesystem::path(zv::Prefs::FilePath()).parent_path();
    const std::filesystem::path victim = root.parent_path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode;
    };
    const mode_t old = ::umask(022);
    // A folder the store makes itself, and one where a link waits in the temporary file's place.
    const std::filesystem::path fresh = root / "fresh" / "zivrel";
    const std::filesystem::path planted = root / "planted";
    std::filesystem::create_directories(planted);
    std::filesystem::create_symlink(victim, planted / "prefs.json.tmp");
    for (const auto& dir : {fresh, planted}) {
        SCOPED_TRACE(dir.string());
        zv::Prefs::Open((dir / "prefs.json").string());
        zv::Prefs::SetString("CurrentLanguage", "HB");
        EXPECT_TRUE(zv::Prefs::Flush());
        EXPECT_TRUE(S_ISREG(mode(dir / "prefs.json")));
        EXPECT_EQ(mode(dir / "prefs.json") & 0777, 0600u);
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::symlink_status(dir / "prefs.json.tmp")));
    }
    ::umask(old);
    EXPECT_EQ(mode(fresh) & 0777, 0700u);
    EXPECT_EQ(mode(fresh.parent_path()) & 0777, 0700u);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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

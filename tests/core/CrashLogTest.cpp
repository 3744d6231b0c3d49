// A crash leaves its signal and a backtrace in the log, and still ends the process by that
// signal (so a parent sees a crash, not a clean exit).
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/Log.h"

namespace {

[[noreturn]] void CrashWithTheHandler(const std::string& logPath) {
    zv::Log::SetStderr(false);
    zv::Log::OpenFile(logPath);
    zv::Log::InstallCrashHandler();
    std::raise(SIGSEGV);
    std::_Exit(0);  // not reached
}

volatile bool gDeeper = true;

[[gnu::noinline]] int Recurse(int n) {
    volatile char frame[512];
    frame[0] = static_cast<char>(n);
    return gDeeper ? Recurse(n + 1) + frame[0] : 0;
}

[[noreturn]] void OverflowTheStackWithTheHandler(const std::string& logPath) {
    zv::Log::SetStderr(false);
    zv::Log::OpenFile(logPath);
    zv::Log::InstallCrashHandler();
    Recurse(0);
    std::_Exit(0);  // not reached
}

std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

TEST(CrashLogDeathTest, ASegfaultIsLoggedWithABacktraceAndStillKills) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the top, so the name must not depend on the process.
    const std::string log = ::testing::TempDir() + "zivrel-crashlog.log";
    std::filesystem::remove(log);
    EXPECT_EXIT(CrashWithTheHandler(log), ::testing::KilledBySignal(SIGSEGV), "fatal signal 11");
    const std::string text = ReadLog(log);
    EXPECT_NE(text.find("error: fatal signal 11\n"), std::string::npos) << text;
    // backtrace_symbols_fd writes one line per frame after the header.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 2) << text;
    std::filesystem::remove(log);
}

TEST(CrashLogDeathTest, AStackOverflowIsLoggedToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string log = ::testing::TempDir() + "zivrel-overflow.log";
    std::filesystem::remove(log);
    EXPECT_EXIT(OverflowTheStackWithTheHandler(log), ::testing::KilledBySignal(SIGSEGV),
                "fatal signal 11");
    EXPECT_NE(ReadLog(log).find("error: fatal signal 11\n"), std::string::npos);
    std::filesystem::remove(log);
}

}  // namespace

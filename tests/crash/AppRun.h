#pragma once
// Runs the real zivrel binary as a child process, headless, with its own XDG folders: to the
// end of its script, or killed with SIGKILL after a delay.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace crashtest {

struct Home {
    std::filesystem::path root;  // XDG_CONFIG_HOME = root/config, XDG_DATA_HOME = root/data
    std::filesystem::path Config() const { return root / "config" / "zivrel"; }
    std::filesystem::path Data() const { return root / "data" / "zivrel"; }
    std::filesystem::path Prefs() const { return Config() / "prefs.json"; }
    std::filesystem::path Pack(const std::string& code) const {
        return Data() / "SoundAssets" / (code + "_audio.0");
    }
};

struct RunSpec {
    std::string script;  // text of the --script file
    std::vector<std::string> extraArgs;
    std::vector<std::string> extraEnv;  // NAME=value, in place of what the child would get
    // Largest file the child may write (RLIMIT_FSIZE, SIGXFSZ ignored): a full disk.
    std::optional<long> fileSizeLimit;
    // Kill with SIGKILL this long after the start (or the mark); none: let it finish.
    std::optional<std::chrono::microseconds> killAfter;
    int killSignal = 9;  // SIGKILL; another signal asks the app to stop
    // A file whose appearance is timed (RunResult::markSeconds) and, with killFromMark, starts
    // the kill delay: so kills can be aimed at the part of a run that comes after it.
    std::optional<std::filesystem::path> mark;
    bool killFromMark = false;
    std::chrono::seconds timeout{240};
};

struct RunResult {
    bool killed = false;      // our signal was sent (SIGKILL: it ended the run)
    bool timedOut = false;    // still running at the timeout (then killed too)
    int exitCode = -1;        // when it exited by itself
    int signal = 0;           // when a signal ended it
    double seconds = 0;       // wall time
    double markSeconds = -1;  // when the mark file appeared; -1: never seen
    std::string output;       // stdout + stderr
    bool Finished() const { return !killed && !timedOut && signal == 0 && exitCode == 0; }
};

// Runs one app instance in home (script written to home.root/NAME.txt).
RunResult RunApp(const Home& home, const RunSpec& spec, const std::string& name = "run");

std::optional<std::string> ReadText(const std::filesystem::path& path);

std::string Lower(std::string code);
// The bytes of a language's pack as the build made it ("HB" or "hb").
std::string BuiltPack(const std::string& code);

}  // namespace crashtest

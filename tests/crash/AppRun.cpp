/*
 * Starts the app as a child process with its own folders and environment, watches it until it ends
 * and gathers how it ended, how long it took and what it printed. RunApp writes the script, builds
 * arguments and environment, forks, then polls for the mark file, the exit and the deadline,
 * sending a signal at the chosen moment if asked. The script and output files are named after the
 * run, so a later run of the same name in the same home replaces them.
 */
#include "AppRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "content/LanguageTable.h"

extern char** environ;

namespace crashtest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// No value means the file could not be opened; an empty file gives an empty string. Callers rely
// on the difference to tell a missing pack from a damaged one.
std::optional<std::string> ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Lower(std::string code) {
    for (auto& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

std::string BuiltPack(const std::string& code) {
    for (const auto& row : zivrel::languages::ShippedLanguageTable())
        if (row.code == code) return ReadText(fs::path(ZV_TEST_PACK_DIR) / row.pack).value_or("");
    return "";
}

namespace {

// The names keep their '=' so that only the whole name matches: "HOME=/x" is dropped, "HOMEPAGE=x"
// is passed on.
bool Overridden(const char* entry) {
    static const char* kOwn[] = {"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=",  "XDG_CONFIG_HOME=",
                                 "XDG_DATA_HOME=",   "XDG_PICTURES_DIR=", "HOME="};
    for (const char* k : kOwn)
        if (std::strncmp(entry, k, std::strlen(k)) == 0) return true;
    return false;
}

void Collect(int status, RunResult& r) {
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

}  // namespace

RunResult RunApp(const Home& home, const RunSpec& spec, const std::string& name) {
    RunResult r;
    const fs::path scriptPath = home.root / (name + ".txt");
    const fs::path outPath = home.root / (name + ".out");
    { std::ofstream(scriptPath) << spec.script; }
    // Everything the child needs is made before fork: after it only exec-safe calls.
    std::vector<std::string> args = {ZV_APP_BIN, "--headless", "--camera",
                                     "scripted", "--script",   scriptPath.string()};
    args.insert(args.end(), spec.extraArgs.begin(), spec.extraArgs.end());
    std::vector<std::string> env;
    // The leak check at exit stops all threads under ptrace, and under the load of many
    // instances its tracer now and then crashes: leaks are the other tests' business.
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            asan = std::string(*e) + ":detect_leaks=0";
        else if (!Overridden(*e))
            env.emplace_back(*e);
    }
    env.push_back(asan);
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("XDG_CONFIG_HOME=" + (home.root / "config").string());
    env.push_back("XDG_DATA_HOME=" + (home.root / "data").string());
    env.push_back("XDG_PICTURES_DIR=" + (home.root / "Pictures").string());
    env.push_back("HOME=" + home.root.string());
    // An extra entry replaces one of the same name, even those set just above. It must contain
    // '=', which ends the key that is compared.
    for (const std::string& extra : spec.extraEnv) {
        const std::string key = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        env.push_back(extra);
    }
    // These arrays point into the strings of args and env, so neither vector may change from here
    // until the exec. execve needs the null at the end of both.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Close-on-exec drops this descriptor in the app, while the copies dup2 makes as 1 and 2 stay
    // open. It also keeps the file out of children that other threads start at the same time.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        // An ignored signal and a resource limit both carry over execve, so they hold for the app
        // itself. The limit applies to its captured output too.
        if (spec.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);  // a failing write, not a dead process
            const rlimit lim{static_cast<rlim_t>(*spec.fileSizeLimit),
                             static_cast<rlim_t>(*spec.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (out >= 0) ::close(out);
    if (pid < 0) {
        r.output = std::string("fork failed: ") + std::strerror(errno);
        return r;
    }

    int status = 0;
    bool reaped = false;
    // Notes the time of the mark only once, at the first look that finds it. Without a mark file
    // it stays false.
    auto seeMark = [&] {
        if (spec.mark && r.markSeconds < 0 && fs::exists(*spec.mark))
            r.markSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        return r.markSeconds >= 0;
    };
    const auto deadline = start + spec.timeout;
    // True once the child has been reaped, by its own end or by the kill at the deadline. After
    // that the pid may belong to another process, so it must not be waited for or signalled again.
    auto poll = [&] {
        if (::waitpid(pid, &status, WNOHANG) == pid) return reaped = true;
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.timedOut = true;
            return reaped = true;
        }
        return false;
    };
    if (spec.killAfter) {
        auto from = start;
        if (spec.killFromMark) {
            // Looks more often than the loop below, as any lag in seeing the mark shifts the kill
            // by as much. It also stops if the child ends without making the mark.
            while (!seeMark() && !poll())
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            from = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(r.markSeconds));
        }
        if (!reaped) {
            std::this_thread::sleep_until(from + *spec.killAfter);
            // A child that already ended leaves killed false, which tells the caller that this run
            // was not cut short.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;  // it finished before the kill
            } else {
                ::kill(pid, spec.killSignal);
                r.killed = true;
            }
        }
    }
    // Also reaps a child that was just signalled. One asked to stop with SIGTERM may take a while,
    // and the deadline still holds for it.
    while (!reaped) {
        seeMark();
        if (!poll()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A child that handles the signal and exits still gets its exit code here, such as 128 + 15 =
    // 143 for SIGTERM, along with killed set.
    Collect(status, r);
    if (r.killed) r.signal = 0;  // our own kill is not a crash
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.output = ReadText(outPath).value_or("");
    return r;
}

}  // namespace crashtest

// CPU a screen costs while nothing happens on it: bin/zivrel is started on the real clock with
// SDL's offscreen video driver (no display needed), left alone on one scene, and its CPU time
// (all threads, the software renderer's included) read when it exits. Two runs of different
// length per screen; their difference divided by the extra seconds leaves start-up out.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// CPU seconds of one run, or a negative number when it failed.
double RunCpu(const std::string& app, const std::string& scene, const std::string& camera,
              double seconds, const fs::path& dir) {
    std::fflush(stdout);  // or the child's copy of the buffer is written twice
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        const std::string secs = std::to_string(seconds);
        const std::string data = (dir / "data").string(), config = (dir / "config").string();
        std::vector<const char*> args = {app.c_str(),    "--seconds",  secs.c_str(), "--camera",
                                         camera.c_str(), "--data-dir", data.c_str(), "--config-dir",
                                         config.c_str(), "--offline"};
        if (!scene.empty()) {
            args.push_back("--scene");
            args.push_back(scene.c_str());
        }
        args.push_back(nullptr);
        execv(app.c_str(), const_cast<char* const*>(args.data()));
        _exit(127);
    }
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return secs(use.ru_utime) + secs(use.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    std::string app = (fs::path(argv[0]).parent_path() / "zivrel").string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--app" && i + 1 < argc)
            app = argv[++i];
        else {
            std::puts("usage: zv_idle_bench [--seconds N] [--app PATH]");
            return a == "--help" ? 0 : 2;
        }
    }
    struct Screen {
        const char* label;
        const char* scene;  // empty: the first scene (the start-up's first-run panel)
        const char* camera;
    };
    const Screen screens[] = {
        {"Start-up, first-run panel", "", "scripted"},
        {"Home", "Home", "scripted"},
        {"Numbers, no card (scripted tracker: no camera picture)", "Numbers", "scripted"},
        {"Numbers, no card (virtual camera: a new picture 30 times a second)", "Numbers",
         "virtual"},
        {"Sums (Account), before Start", "Account", "scripted"},
        {"Puzzle, no card", "Puzzle", "scripted"},
    };
    const fs::path dir = fs::temp_directory_path() / ("zv-idle-bench-" + std::to_string(getpid()));
    std::printf("Idle CPU per screen, %.0f s measured per screen (%s)\n\n", seconds, app.c_str());
    std::puts("| Screen | CPU, % of one core |\n|---|---|");
    int failures = 0;
    for (const Screen& s : screens) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        const double shortRun = RunCpu(app, s.scene, s.camera, 2.0, dir);
        const double longRun = RunCpu(app, s.scene, s.camera, 2.0 + seconds, dir);
        if (shortRun < 0 || longRun < 0) {
            std::printf("| %s | failed to run |\n", s.label);
            ++failures;
            continue;
        }
        std::printf("| %s | %.0f %% |\n", s.label, 100.0 * (longRun - shortRun) / seconds);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return failures == 0 ? 0 : 1;
}

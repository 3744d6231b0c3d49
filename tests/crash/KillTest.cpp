// SIGKILL at random (seeded) moments while the app writes its preferences (volume slider),
// while it downloads and installs a sound pack on the first run, and while it switches
// language from the settings panel; after every kill the stored files must be whole and the
// next start must reach the home scene.
//
// ZIVREL_CRASH_KILLS sets the number of kills of each test, ZIVREL_CRASH_SEED the seed and
// ZIVREL_CRASH_JOBS the app instances run at once.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <sched.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "AppRun.h"
#include "EngineFixture.h"
#include "TestHttpServer.h"
#include "content/LanguageTable.h"

namespace fs = std::filesystem;
using crashtest::Home;
using crashtest::RunApp;
using crashtest::RunResult;
using crashtest::RunSpec;
using nlohmann::json;

namespace {

// The languages in dropdown order, as the first run's script picks them.
const std::vector<std::string>& Codes() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> out;
        for (const auto& row : zivrel::languages::ShippedLanguageTable()) out.push_back(row.code);
        return out;
    }();
    return codes;
}
int LanguageCount() {
    return static_cast<int>(Codes().size());
}
const std::string& CodeAt(int index) {
    return Codes()[static_cast<std::size_t>(index)];
}

long EnvNumber(const char* name, long def) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : def;
}

// A short campaign by default, to catch a regression within CI's time (on two cores a kill
// and the start after it take about 1.6 s, and several times that under the sanitizers). The
// long run sets ZIVREL_CRASH_KILLS=100 or more.
#ifdef ZV_SANITIZED
constexpr long kDefaultKills = 5;
#else
constexpr long kDefaultKills = 20;
#endif

// Four instances at once, or one per core this process may use when it has fewer: on two
// cores four starts at once only make the setup of every instance twice as slow.
long DefaultJobs() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 4;
    return std::clamp(CPU_COUNT(&set), 1, 4);
}

struct Tally {
    std::mutex mutex;
    int kills = 0;
    int finishedFirst = 0;  // runs that ended before their kill time
    int verifyRuns = 0;
    std::map<std::string, int> phases;
    std::vector<std::string> failures;

    void Phase(const std::string& p) {
        std::lock_guard lock(mutex);
        ++kills;
        ++phases[p];
    }
    void Fail(const std::string& what) {
        std::lock_guard lock(mutex);
        if (failures.size() < 20) failures.push_back(what);
    }
    void Report(const char* title, double seconds) {
        std::ostringstream s;
        s << title << ": " << kills << " kills in " << std::fixed << std::setprecision(1) << seconds
          << " s (" << finishedFirst << " runs ended before their kill, " << verifyRuns
          << " extra starts to check Home); landed:";
        for (auto& [p, n] : phases) s << " " << p << "=" << n;
        std::printf("%s\n", s.str().c_str());
        for (auto& f : failures) ADD_FAILURE() << f;
    }
};

struct Worker {
    int index;
    Home home;
    std::mt19937_64 rng;
};

std::chrono::microseconds Uniform(std::mt19937_64& rng, double maxSeconds) {
    std::uniform_real_distribution<double> d(0.0, maxSeconds);
    return std::chrono::microseconds(static_cast<long long>(d(rng) * 1e6));
}

std::string Describe(const RunResult& r) {
    std::string tail = r.output.size() > 1500 ? r.output.substr(r.output.size() - 1500) : r.output;
    return "exit " + std::to_string(r.exitCode) + ", signal " + std::to_string(r.signal) +
           (r.timedOut ? ", timed out" : "") + "\n" + tail;
}

// The kills of one test, shared out among app instances that run at once, each in its own
// folders and with its own seeded random source.
class Campaign {
  public:
    Campaign(const char* tag, long seedOffset)
        : total_(EnvNumber("ZIVREL_CRASH_KILLS", kDefaultKills)), dir_(tag) {
        const long seed = EnvNumber("ZIVREL_CRASH_SEED", 20261223) + seedOffset;
        const int jobs = static_cast<int>(EnvNumber("ZIVREL_CRASH_JOBS", DefaultJobs()));
        for (int i = 0; i < jobs; ++i) {
            Home h{dir_.Dir() / ("app" + std::to_string(i))};
            fs::create_directories(h.root);
            workers_.push_back(
                {i, h, std::mt19937_64(static_cast<unsigned long long>(seed) * 1000 + i)});
        }
    }

    Tally tally;

    // Runs body once per instance, all at once; returns the wall time.
    template <class F>
    double Run(F&& body) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (auto& w : workers_) threads.emplace_back([&body, &w] { body(w); });
        for (auto& t : threads) t.join();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Runs spec killed at a random moment: a quarter of the kills anywhere in a run as long
    // as the calibrated one, the rest after the run's mark, where the writes of interest are. A
    // run that ends before its kill does not count and is run again. None once all kills
    // are done or on a failure.
    // pastMark: the share of the calibrated time after the mark that kills are spread over.
    std::optional<RunResult> NextKill(Worker& w, RunSpec spec, const RunResult& calibrated,
                                      const std::function<void()>& before, double pastMark = 0.25) {
        if (claimed_.fetch_add(1) >= total_) return std::nullopt;
        while (true) {
            before();
            const bool anywhere = !spec.mark || calibrated.markSeconds < 0 ||
                                  std::uniform_int_distribution<int>(0, 3)(w.rng) == 0;
            spec.killFromMark = !anywhere;
            // Past the mark, the calibrated run's exit is left out of the range.
            spec.killAfter =
                Uniform(w.rng, anywhere ? 0.95 * calibrated.seconds
                                        : pastMark * (calibrated.seconds - calibrated.markSeconds));
            RunResult r = RunApp(w.home, spec, "kill");
            if (r.killed) return r;
            std::lock_guard lock(tally.mutex);
            ++tally.finishedFirst;
            if (!r.Finished()) {
                tally.failures.push_back("run without kill failed: " + Describe(r));
                return std::nullopt;
            }
        }
    }

    void Finish(const char* title, double seconds) {
        tally.Report(title, seconds);
        EXPECT_GE(tally.kills, total_);
    }

  private:
    long total_;
    TestFolders dir_;
    std::vector<Worker> workers_;
    std::atomic<long> claimed_{0};
};

std::string FirstRunScript(int languageIndex, const fs::path& reached, double timeout) {
    std::ostringstream s;
    s << "call Loader.BtnAR\n"
      << "select Canvas/panelLanguage/languageDropdown " << languageIndex << "\n"
      << "call Loader.BtnStart\n"
      << "wait-until scene Home " << timeout << "\n"
      << "dump " << reached.string() << "\n";
    return s.str();
}

std::string LaterRunScript(const fs::path& reached) {
    return "call Loader.BtnAR\nwait-until scene Home 60\ndump " + reached.string() + "\n";
}

std::optional<json> ParsePrefs(const Home& h, std::string& why) {
    auto text = crashtest::ReadText(h.Prefs());
    if (!text) {
        why = "no preferences file";
        return std::nullopt;
    }
    if (text->empty()) {
        why = "empty preferences file";
        return std::nullopt;
    }
    try {
        json j = json::parse(*text);
        if (j.is_object()) return j;
        why = "preferences are not an object: " + *text;
    } catch (const std::exception& e) {
        why = std::string("preferences do not parse (") + e.what() + "): " + *text;
    }
    return std::nullopt;
}

// ---- the volume slider -------------------------------------------------------------------

constexpr int kSlides = 160;

std::string SlideValue(int k) {
    // Spread over 0..1 without repeats, so a stored value tells which write it came from.
    const double v = 0.01 + 0.98 * std::fmod(k * 0.6180339887, 1.0);
    std::ostringstream s;
    s << std::fixed << std::setprecision(4) << v;
    return s.str();
}

// Each write must be a value known here, so the slider is set the way the home controller sets
// it at start, not dragged: a drag stores every value it passes on the way (and a float of the
// pointer's place, not the digits asked for).
std::string SlideScript(const fs::path& reached) {
    std::ostringstream s;
    s << LaterRunScript(reached) << "tap Canvas/Panel_Home/btnSetting\nwait 0.3\n";
    for (int k = 0; k < kSlides; ++k)
        s << "call GUIManager.SetSlider " << SlideValue(k)
          << "\nwait 0.02\n";  // a frame: one write
    return s.str();
}

// The stored file must be the one written before the kill or the one being written.
std::string CheckSliderPrefs(const Home& h, const std::string& code) {
    std::string why;
    auto j = ParsePrefs(h, why);
    if (!j) return why;
    if (j->value("CurrentLanguage", std::string("?")) != code)
        return "CurrentLanguage lost: " + j->dump();
    if (!(*j)["isLanguage"].is_number_integer() || (*j)["isLanguage"].get<int>() != 1)
        return "isLanguage lost: " + j->dump();
    if (!(*j)["Volume"].is_number_float()) return "Volume missing or not a float: " + j->dump();
    const float v = (*j)["Volume"].get<float>();
    if (v == 1.0f) return {};
    for (int k = 0; k < kSlides; ++k)
        if (v == std::stof(SlideValue(k))) return {};
    return "Volume holds a value never written: " + j->dump();
}

}  // namespace

TEST(KillTest, VolumeSliderWritesSurviveKills) {
    Campaign c("crash-slider", 0);
    const double seconds = c.Run([&](Worker& w) {
        const Home& h = w.home;
        const std::string code = CodeAt(w.index % LanguageCount());
        const fs::path reached = h.root / "reached.json";
        const fs::path tmp = h.Config() / "prefs.json.tmp";
        RunSpec setup;
        setup.script = FirstRunScript(w.index % LanguageCount(), reached, 60);
        RunResult r = RunApp(h, setup, "setup");
        if (!r.Finished()) return c.tally.Fail("first run failed: " + Describe(r));
        // How long a whole run takes here sets the range of kill times.
        RunSpec spec;
        spec.script = SlideScript(reached);
        spec.mark = reached;
        r = RunApp(h, spec, "calibrate");
        if (!r.Finished()) return c.tally.Fail("slider run failed: " + Describe(r));
        if (auto bad = CheckSliderPrefs(h, code); !bad.empty()) return c.tally.Fail(bad);
        const RunResult calibrated = r;
        RunSpec verify;
        verify.script = LaterRunScript(reached);

        while (auto killed = c.NextKill(w, spec, calibrated, [&] {
            fs::remove(reached);
            fs::remove(tmp);
        })) {
            const bool home = fs::exists(reached);
            // A temporary file left behind means the kill landed inside a write.
            c.tally.Phase(std::string(home ? "sliding" : "start-up") +
                          (fs::exists(tmp) ? "-in-write" : ""));
            if (auto bad = CheckSliderPrefs(h, code); !bad.empty())
                return c.tally.Fail(std::string("after a kill ") +
                                    (home ? "while sliding: " : "at start: ") + bad);
            if (home) continue;  // the next kill run shows whether Home is reached again
            // This start did not get to Home before its kill: the next one must.
            {
                std::lock_guard lock(c.tally.mutex);
                ++c.tally.verifyRuns;
            }
            r = RunApp(h, verify, "verify");
            if (!r.Finished() || !fs::exists(reached))
                return c.tally.Fail("start after a kill did not reach Home: " + Describe(r));
            if (auto bad = CheckSliderPrefs(h, code); !bad.empty()) return c.tally.Fail(bad);
        }
        r = RunApp(h, verify, "verify");
        if (!r.Finished()) c.tally.Fail("last start did not reach Home: " + Describe(r));
    });
    c.Finish("volume slider", seconds);
}

// ---- a sound pack download and install -----------------------------------------------------

namespace {

struct PackFiles {
    std::map<std::string, std::string> bytes;  // lower-case code -> the pack as built
    PackFiles() {
        for (const auto& c : Codes()) bytes[crashtest::Lower(c)] = crashtest::BuiltPack(c);
    }
};

// Where a kill landed, told by what it left on disk.
std::string PackPhase(const Home& h, const std::string& code, std::size_t full, int isLanguage) {
    if (isLanguage == 1) return "5-installed-loading-home";
    const fs::path pack = h.Pack(code);
    if (fs::exists(pack)) return "4-validating-installing";
    const fs::path part = pack.string() + ".part";
    if (fs::exists(part))
        return fs::file_size(part) < full ? "2-downloading" : "3-download-complete-moving";
    return "1-before-download";
}

// A pack on disk is the whole pack; "isLanguage" is 1 only with the whole pack in place.
std::string CheckPack(const Home& h, const std::string& code, const std::string& full,
                      int& isLanguage) {
    isLanguage = 0;
    if (fs::exists(h.Prefs())) {
        std::string why;
        auto j = ParsePrefs(h, why);
        if (!j) return why;
        const std::string lang = j->value("CurrentLanguage", std::string("EN"));
        if (lang != "EN" && lang != code)
            return "CurrentLanguage is neither old nor new: " + j->dump();
        if (j->contains("isLanguage")) {
            if (!(*j)["isLanguage"].is_number_integer()) return "isLanguage damaged: " + j->dump();
            isLanguage = (*j)["isLanguage"].get<int>();
        }
    }
    const fs::path pack = h.Pack(crashtest::Lower(code));
    auto onDisk = crashtest::ReadText(pack);
    if (onDisk && *onDisk != full)
        return "an incomplete pack (" + std::to_string(onDisk->size()) + " of " +
               std::to_string(full.size()) + " bytes) is installed at " + pack.string();
    if (isLanguage == 1 && !onDisk) return "isLanguage is 1 without a pack on disk";
    return {};
}

}  // namespace

TEST(KillTest, PackDownloadAndInstallSurviveKills) {
    const PackFiles packs;
    zv::test::TestHttpServer slow, fast;
    for (auto* s : {&slow, &fast}) {
        s->ServeFolder(ZV_TEST_PACK_DIR);
        ASSERT_TRUE(s->Start());
    }
    // Slow enough that kills land inside the transfer, not only around it.
    slow.SetMode(zv::test::FaultSpec::Throttle(4 * 1024 * 1024));
    Campaign c("crash-pack", 1);
    const double seconds = c.Run([&](Worker& w) {
        const Home& h = w.home;
        // not English: the first run stores "EN" first
        const int language = 1 + w.index % (LanguageCount() - 1);
        const std::string code = CodeAt(language);
        const std::string& full = packs.bytes.at(crashtest::Lower(code));
        const fs::path reached = h.root / "reached.json";
        auto fresh = [&] {
            std::error_code ec;
            fs::remove_all(h.root / "config", ec);
            fs::remove_all(h.root / "data", ec);
            fs::remove(reached, ec);
        };
        RunSpec spec;
        spec.script = FirstRunScript(language, reached, 120);
        spec.extraArgs = {"--pack-server", slow.BaseUrl()};
        spec.mark = h.Pack(crashtest::Lower(code)).string() + ".part";  // the download began
        fresh();
        const RunResult calibrated = RunApp(h, spec, "calibrate");
        RunResult r = calibrated;
        if (!r.Finished()) return c.tally.Fail("first run with a download failed: " + Describe(r));

        while (c.NextKill(w, spec, calibrated, fresh)) {
            int isLanguage = 0;
            const std::string bad = CheckPack(h, code, full, isLanguage);
            c.tally.Phase(PackPhase(h, crashtest::Lower(code), full.size(), isLanguage));
            if (!bad.empty()) return c.tally.Fail("after a kill: " + bad);

            // The next start: the language screen again unless the install was recorded.
            RunSpec next;
            next.script =
                isLanguage == 1 ? LaterRunScript(reached) : FirstRunScript(language, reached, 60);
            next.extraArgs = {"--pack-server", fast.BaseUrl()};
            fs::remove(reached);
            r = RunApp(h, next, "verify");
            if (!r.Finished() || !fs::exists(reached))
                return c.tally.Fail("start after a kill did not reach Home: " + Describe(r));
            const std::string after = CheckPack(h, code, full, isLanguage);
            if (!after.empty() || isLanguage != 1)
                return c.tally.Fail("after the start that followed a kill: " +
                                    (after.empty() ? "isLanguage not 1" : after));
        }
    });
    c.Finish("pack download", seconds);
}

// ---- a language switch from the settings panel ---------------------------------------------

TEST(KillTest, LanguageSwitchSurvivesKills) {
    const PackFiles packs;
    zv::test::TestHttpServer slow, fast;
    for (auto* s : {&slow, &fast}) {
        s->ServeFolder(ZV_TEST_PACK_DIR);
        s->Serve("/ok", "ok");
        ASSERT_TRUE(s->Start());
    }
    // Quick enough that the install and the reload of Home get their share of the kills.
    slow.SetMode(zv::test::FaultSpec::Throttle(12 * 1024 * 1024));
    slow.SetFault("/ok", zv::test::FaultSpec::Make(zv::test::Fault::None));
    Campaign c("crash-switch", 2);
    const double seconds = c.Run([&](Worker& w) {
        const Home& h = w.home;
        const int n = LanguageCount();
        const int from = 1 + w.index % (n - 1), to = (from + 1 + w.index % (n - 2)) % n;
        const std::string oldCode = CodeAt(from), newCode = CodeAt(to);
        const std::string& oldPack = packs.bytes.at(crashtest::Lower(oldCode));
        const std::string& newPack = packs.bytes.at(crashtest::Lower(newCode));
        const fs::path reached = h.root / "reached.json";
        const fs::path part = h.Pack(crashtest::Lower(newCode)).string() + ".part";
        auto args = [](const zv::test::TestHttpServer& s) {
            return std::vector<std::string>{"--pack-server", s.BaseUrl(), "--connection-test-url",
                                            s.Url("/ok")};
        };
        RunSpec setup;
        setup.script = FirstRunScript(from, reached, 60);
        setup.extraArgs = args(fast);
        RunResult r = RunApp(h, setup, "setup");
        if (!r.Finished()) return c.tally.Fail("first run failed: " + Describe(r));
        const std::string prefsBefore = crashtest::ReadText(h.Prefs()).value_or("");
        // Back to the state before the switch: the old language, no new pack.
        auto before = [&] {
            std::error_code ec;
            fs::remove(reached, ec);
            fs::remove(h.Pack(crashtest::Lower(newCode)), ec);
            fs::remove(part, ec);
            std::ofstream(h.Prefs(), std::ios::trunc) << prefsBefore;
        };
        RunSpec spec;
        spec.script =
            "call Loader.BtnAR\nwait-until scene Home 60\n"
            "tap Canvas/Panel_Home/btnSetting\nwait 0.3\n"
            "select Canvas/Panel_Settings/LanguageDropdown " +
            std::to_string(to) + "\ntap Canvas/Panel_Settings/dialogBox/btnYes\n" +
            std::string(ZV_HOLD_GATE("2.05")) + "wait-until active Canvas/Panel_Home 60\ndump " +
            reached.string() + "\n";
        spec.extraArgs = args(slow);
        spec.mark = part;  // the new pack's download began
        before();
        const RunResult calibrated = RunApp(h, spec, "calibrate");
        if (!calibrated.Finished()) return c.tally.Fail("switch failed: " + Describe(calibrated));

        RunSpec verify;
        verify.script = LaterRunScript(reached);
        verify.extraArgs = args(fast);
        // Past the download too: the install, the swap of catalogues and the reload of Home.
        while (c.NextKill(w, spec, calibrated, before, 0.8)) {
            std::string why;
            auto j = ParsePrefs(h, why);
            if (!j) return c.tally.Fail("after a kill: " + why);
            const std::string lang = j->value("CurrentLanguage", std::string("?"));
            const auto newOnDisk = crashtest::ReadText(h.Pack(crashtest::Lower(newCode)));
            const bool partial = fs::exists(part);
            c.tally.Phase(lang == newCode ? "4-switched"
                          : newOnDisk     ? "3-installing"
                          : partial       ? "2-downloading"
                                          : "1-before-download");
            if (lang != oldCode && lang != newCode)
                return c.tally.Fail("CurrentLanguage is neither old nor new: " + j->dump());
            if (j->value("isLanguage", 0) != 1)
                return c.tally.Fail("isLanguage lost: " + j->dump());
            if (crashtest::ReadText(h.Pack(crashtest::Lower(oldCode))) != oldPack)
                return c.tally.Fail("the old pack was damaged");
            if (newOnDisk && *newOnDisk != newPack)
                return c.tally.Fail("an incomplete pack is installed for " + newCode);
            if (lang == newCode && !newOnDisk)
                return c.tally.Fail("switched to " + newCode + " without its pack");
            fs::remove(reached);
            r = RunApp(h, verify, "verify");
            if (!r.Finished() || !fs::exists(reached))
                return c.tally.Fail("start after a kill did not reach Home: " + Describe(r));
            const json d = json::parse(crashtest::ReadText(reached).value_or("{}"));
            if (d["prefs"].value("CurrentLanguage", "") != lang)
                return c.tally.Fail("the next start changed the language: " + d["prefs"].dump());
            if (fs::exists(part)) return c.tally.Fail("a stale part file stayed after a start");
        }
    });
    c.Finish("language switch", seconds);
}

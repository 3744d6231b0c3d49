/*
 * Runs text commands against the live engine and reports its state as JSON. RunFile reads a script
 * and passes it to RunText, which strips comments, splits each line into words and gives them to
 * Run; Run looks the first word up in the command table and calls it. A command works on the
 * engine directly or through the shared AutomationHooks, which other services fill in, and a hook
 * left empty makes most of its commands fail with a message. The table gets its built-in commands
 * on first use, before anything is added or run. The first failing command ends the script with
 * result 1.
 */
#include "platform/automation/Automation.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/ProcessMemory.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"

namespace zv {
namespace {

// A local static, so the table exists from its first use, whatever order the static objects of the
// program are initialised in.
std::map<std::string, Automation::Command>& Commands() {
    static std::map<std::string, Automation::Command> commands;
    return commands;
}

// What a script may ask for: any finite time (a wait longer than the clocks can count waits
// for ever), no drag of more than an hour of frames, no index beyond an int, no value beyond
// a float.
constexpr double kMaxSeconds = std::numeric_limits<double>::max();
// Also keeps the later cast of the frame count to int within range.
constexpr double kMaxFrames = 1e5;
// A double holds every int exactly, so a number that passes this bound can be cast to int without
// overflow.
constexpr double kMaxIndex = std::numeric_limits<int>::max();
constexpr double kMaxValue = std::numeric_limits<float>::max();

// Checks that at least n words follow the command word a[0]. For "tap" alone, 1 - 1 = 0 is less
// than 1, so err gets the usage text. The subtraction is unsigned, so a must not be empty; Run
// refuses an empty list before any command is called.
bool Need(const std::vector<std::string>& a, std::size_t n, const char* usage, std::string& err) {
    if (a.size() - 1 < n) {
        err = std::string("usage: ") + usage;
        return false;
    }
    return true;
}

// Runs frames until cond holds or the time is up. A timeout of 5 allows 5 s of engine time and 5 *
// 10 + 30 = 80 s of wall time, so a slow machine still gets its full engine time.
bool RunUntil(const std::function<bool()>& cond, double timeout) {
    // Engine time bounds the wait; wall time is a guard against a clock that stalls.
    return Engine::Get().RunUntil(cond, timeout, timeout * 10.0 + 30.0);
}

// Picks the component that the call command acts on. An active and enabled one wins wherever it
// stands; the first inactive one met is only remembered, and returned when no root of any live
// scene has an active one. Null means there is no live component of that type.
Component* FindLiveComponent(const std::string& type) {
    Component* inactive = nullptr;
    for (Scene* s : Engine::Get().LiveScenes())
        for (auto& r : s->Roots()) {
            Component* found = nullptr;
            // The callback has no way to end the walk, so the test of found keeps the first match
            // and the search stops between roots.
            r->Walk([&](Node& n) {
                for (auto& c : n.Components())
                    if (!found && c->IsAlive() && type == c->TypeName()) {
                        if (c->IsActiveAndEnabled())
                            found = c.get();
                        else if (!inactive)
                            inactive = c.get();
                    }
            });
            if (found) return found;
        }
    return inactive;
}

nlohmann::json VecJson(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}

// Fills the table with the built-in commands. They check their words first and the hook they need
// after that, so a mistyped script line gets its own message even where the service is absent.
void RegisterBuiltins() {
    auto& c = Commands();
    c["wait"] = [](const std::vector<std::string>& a, std::string& err) {
        double s;
        if (!Need(a, 1, "wait SECONDS", err)) return false;
        if (!Automation::ParseNumber(a[1], s, 0, kMaxSeconds)) {
            err = "wait needs seconds";
            return false;
        }
        Engine::Get().RunFor(s);
        return true;
    };
    c["wait-until"] = [](const std::vector<std::string>& a, std::string& err) {
        double t;
        if (!Need(a, 3, "wait-until scene NAME TIMEOUT | wait-until active PATH TIMEOUT", err))
            return false;
        if (!Automation::ParseNumber(a[3], t, 0, kMaxSeconds)) {
            err = "bad timeout \"" + a[3] + "\"";
            return false;
        }
        // The condition is tested again and again while frames run, so it looks up the scene or
        // node afresh each time. That lets a wait succeed on a node that does not exist yet, and
        // holds no pointer to one that may go away.
        std::function<bool()> cond;
        if (a[1] == "scene") {
            const std::string name = a[2];
            cond = [name] {
                Scene* s = Engine::Get().ActiveScene();
                return s && s->Name() == name;
            };
        } else if (a[1] == "active") {
            const std::string path = a[2];
            cond = [path] {
                Node* n = Engine::Get().FindPath(path);
                return n && n->ActiveInHierarchy();
            };
        } else {
            err = "wait-until knows \"scene\" and \"active\"";
            return false;
        }
        if (!RunUntil(cond, t)) {
            err = "timed out after " + a[3] + " s waiting for " + a[1] + " " + a[2];
            return false;
        }
        return true;
    };
    c["tap"] = [](const std::vector<std::string>& a, std::string& err) {
        if (!Need(a, 1, "tap PATH", err)) return false;
        Node* n = Automation::Resolve(a[1]);
        if (!n) {
            err = "no node \"" + a[1] + "\"";
            return false;
        }
        if (!Automation::Hooks().tap) {
            err = "tap is not available in this build";
            return false;
        }
        return Automation::Hooks().tap(*n, err);
    };
    // drag and hold: press on the first node, move over the second; drag then releases.
    auto pressAndMove = [](const std::vector<std::string>& a, std::string& err, bool hold) {
        const char* usage = hold ? "hold PATH PATH [FRAMES]" : "drag PATH PATH [FRAMES]";
        if (!Need(a, 2, usage, err)) return false;
        Node* from = Automation::Resolve(a[1]);
        Node* to = Automation::Resolve(a[2]);
        if (!from || !to) {
            // Names the first path that failed: when from was found, the missing one must be the
            // second.
            err = "no node \"" + (from ? a[2] : a[1]) + "\"";
            return false;
        }
        // Ten frames unless the script gives a count. ParseNumber needs a double to write to, and
        // the cast below drops a fraction, so 2.7 becomes 2 frames; the lower bound of 1 keeps the
        // result from being 0.
        double frames = 10;
        if (a.size() > 3 && !Automation::ParseNumber(a[3], frames, 1, kMaxFrames)) {
            err = "bad frame count \"" + a[3] + "\"";
            return false;
        }
        auto& hook = hold ? Automation::Hooks().hold : Automation::Hooks().drag;
        if (!hook) {
            err = a[0] + " is not available in this build";
            return false;
        }
        return hook(*from, *to, static_cast<int>(frames), err);
    };
    c["drag"] = [pressAndMove](const std::vector<std::string>& a, std::string& err) {
        return pressAndMove(a, err, false);
    };
    c["hold"] = [pressAndMove](const std::vector<std::string>& a, std::string& err) {
        return pressAndMove(a, err, true);
    };
    c["release"] = [](const std::vector<std::string>& a, std::string& err) {
        if (!Need(a, 0, "release", err)) return false;
        if (!Automation::Hooks().release) {
            err = "release is not available in this build";
            return false;
        }
        return Automation::Hooks().release(err);
    };
    c["select"] = [](const std::vector<std::string>& a, std::string& err) {
        double i;
        if (!Need(a, 2, "select PATH INDEX", err)) return false;
        Node* n = Automation::Resolve(a[1]);
        if (!n || !Automation::ParseNumber(a[2], i, -kMaxIndex, kMaxIndex)) {
            // The index is parsed only when the node was found, so n tells which of the two checks
            // failed.
            err = n ? "bad index" : "no node \"" + a[1] + "\"";
            return false;
        }
        if (!Automation::Hooks().select) {
            err = "select is not available in this build";
            return false;
        }
        return Automation::Hooks().select(*n, static_cast<int>(i), err);
    };
    c["slide"] = [](const std::vector<std::string>& a, std::string& err) {
        double v;
        if (!Need(a, 2, "slide PATH VALUE", err)) return false;
        Node* n = Automation::Resolve(a[1]);
        if (!n || !Automation::ParseNumber(a[2], v, -kMaxValue, kMaxValue)) {
            err = n ? "bad value" : "no node \"" + a[1] + "\"";
            return false;
        }
        if (!Automation::Hooks().slide) {
            err = "slide is not available in this build";
            return false;
        }
        // The range check above makes this cast defined: a double beyond the largest float has no
        // float value to become.
        return Automation::Hooks().slide(*n, static_cast<float>(v), err);
    };
    c["key"] = [](const std::vector<std::string>& a, std::string& err) {
        if (!Need(a, 1, "key back", err)) return false;
        if (a[1] != "back") {
            err = "unknown key \"" + a[1] + "\"";
            return false;
        }
        if (!Automation::Hooks().keyBack) {
            err = "keys are not available in this build";
            return false;
        }
        Automation::Hooks().keyBack();
        // One frame passes before the next script line, so that line meets the app after it had a
        // frame to react to the key.
        Engine::Get().RunFrame();
        return true;
    };
    c["app"] = [](const std::vector<std::string>& a, std::string& err) {
        if (!Need(a, 1, "app pause|resume", err)) return false;
        if (a[1] != "pause" && a[1] != "resume") {
            err = "app pause or app resume";
            return false;
        }
        // A service that sets the app hook takes over the pause entirely; the engine's own flag is
        // set here only without one.
        if (Automation::Hooks().app)
            Automation::Hooks().app(a[1] == "pause");
        else
            Engine::Get().SetApplicationPaused(a[1] == "pause");
        Engine::Get().RunFrame();
        return true;
    };
    c["call"] = [](const std::vector<std::string>& a, std::string& err) {
        if (!Need(a, 1, "call TYPE.OPERATION [ARG]", err)) return false;
        // The first dot divides the word: "Shop.Open" gives type "Shop" and operation "Open", and
        // any further dots stay in the operation.
        const auto dot = a[1].find('.');
        if (dot == std::string::npos) {
            err = "call needs TYPE.OPERATION";
            return false;
        }
        const std::string type = a[1].substr(0, dot), op = a[1].substr(dot + 1);
        Component* comp = FindLiveComponent(type);
        if (!comp) {
            err = "no live " + type;
            return false;
        }
        const TypeInfo* t = comp->Type();
        const OpInfo* info = t ? t->FindOp(op) : nullptr;
        if (!info) {
            err = type + " has no operation \"" + op + "\"";
            return false;
        }
        // Stays a default Value when the script gives no argument; otherwise the operation
        // receives the word as a string, with no number parsing here.
        Value arg;
        if (a.size() > 2) arg = Value(a[2]);
        Value result = info->call(*comp, arg);
        // An operation that returns something leaves it in the log, which is also where a later
        // dump can show it.
        if (!result.IsNone()) Log::Notice("call " + a[1] + " -> " + result.AsString());
        return true;
    };
    c["screenshot"] = [](const std::vector<std::string>& a, std::string& err) {
        if (!Need(a, 1, "screenshot FILE", err)) return false;
        if (!Automation::Hooks().screenshot) {
            err = "screenshots need the renderer (not in this build)";
            return false;
        }
        return Automation::Hooks().screenshot(a[1], err);
    };
    c["dump"] = [](const std::vector<std::string>& a, std::string& err) {
        if (!Need(a, 1, "dump FILE", err)) return false;
        std::ofstream out(a[1]);
        out << Automation::Dump().dump(2) << "\n";
        // A stream that failed to open ignores the writes and stays failed, so this one test
        // covers a bad path as well as a failed write.
        if (!out) {
            err = "cannot write " + a[1];
            return false;
        }
        return true;
    };
    c["stats"] = [](const std::vector<std::string>& a, std::string& err) {
        if (!Need(a, 1, "stats FILE", err)) return false;
        // One line per sample, so a long run appends its samples to one file.
        std::ofstream out(a[1], std::ios::app);
        // dump() without an indent puts the whole object on one line, which keeps one sample per
        // line; the dump command uses an indent of 2 instead.
        out << Automation::Stats().dump() << "\n";
        if (!out) {
            err = "cannot write " + a[1];
            return false;
        }
        return true;
    };
}

}  // namespace

// Accepts a word only if all of it is a number within min..max, both included. On failure out
// keeps its old value.
bool Automation::ParseNumber(const std::string& word, double& out, double min, double max) {
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so for "12x" end points at the x and the
    // word is refused. An empty word leaves end at the terminator and would pass that test as 0,
    // hence the separate check for it.
    const double v = std::strtod(word.c_str(), &end);
    // "inf" and "nan" read as numbers too, but no wait, index or value means them.
    if (word.empty() || !end || *end != '\0' || !std::isfinite(v) || v < min || v > max)
        return false;
    out = v;
    return true;
}

AutomationHooks& Automation::Hooks() {
    static AutomationHooks hooks;
    return hooks;
}

// The built-ins go in first. If an added command were the first entry, the table would no longer
// be empty and the built-ins would never be registered. A name already in the table gets the new
// command in place of the old one.
void Automation::AddCommand(const std::string& name, Command command) {
    if (Commands().empty()) RegisterBuiltins();
    Commands()[name] = std::move(command);
}

Node* Automation::Resolve(const std::string& path) {
    return Engine::Get().FindPath(path);
}

// Quotes only switch the splitting off and on and are dropped from the word: tap "Main Menu/Play"
// gives two words, tap and Main Menu/Play, and a"b c"d gives the single word ab cd. A quote left
// open runs to the end of the line.
std::vector<std::string> Automation::SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, any = false;
    for (char ch : line) {
        if (ch == '"') {
            quoted = !quoted;
            // Marks that a word has begun even if nothing is put in it, so "" yields an empty
            // word, while a run of spaces yields none.
            any = true;
        } else if (!quoted && (ch == ' ' || ch == '\t')) {
            if (any) words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += ch;
            any = true;
        }
    }
    // The last word has no space after it to end it, so it is added here.
    if (any) words.push_back(cur);
    return words;
}

// Takes one snapshot of the scene, the live nodes, the preferences, the playing audio, the
// counters and the recent log. Inactive nodes are listed too, with active set to false.
nlohmann::json Automation::Dump() {
    using nlohmann::json;
    Engine& e = Engine::Get();
    json j;
    j["scene"] = e.ActiveScene() ? e.ActiveScene()->Name() : "";
    j["time"] = e.Time();
    json objects = json::array();
    for (Scene* s : e.LiveScenes())
        for (auto& r : s->Roots())
            r->Walk([&](Node& n) {
                if (!n.IsAlive()) return;
                json o;
                o["path"] = n.Path();
                o["active"] = n.ActiveInHierarchy();
                o["position"] = VecJson(n.LocalPosition());
                o["rotation"] = VecJson(n.LocalEuler());
                o["scale"] = VecJson(n.LocalScale());
                // Inspectors run after the common values are set and before the entry is moved
                // into the list, so they can add to it or replace a value.
                for (auto& inspect : Hooks().inspectors) inspect(n, o);
                objects.push_back(std::move(o));
            });
    j["objects"] = std::move(objects);
    // json::parse throws on malformed text; when the dump was asked for as a command, Run turns
    // that into an error message.
    j["prefs"] = json::parse(Prefs::AllAsJson());
    // The hook is empty while no sound engine is there, and the key is still written, as an empty
    // list.
    j["audio"] = Hooks().audioPlaying ? json(Hooks().audioPlaying()) : json::array();
    j["stats"] = Stats();
    json log = json::array();
    for (auto& l : Log::Recent(200)) log.push_back(l.text);
    j["log"] = std::move(log);
    return j;
}

nlohmann::json Automation::Stats() {
    Engine& e = Engine::Get();
    nlohmann::json j;
    j["time"] = e.Time();
    j["frame"] = e.FrameCount();
    j["scene"] = e.ActiveScene() ? e.ActiveScene()->Name() : "";
    j["nodes"] = e.LiveNodeCount();
    j["components"] = e.LiveComponentCount();
    j["objects"] = Object::InstanceCount();
    j["templates"] = e.TemplateObjectCount();
    j["sequences"] = e.SequenceCount();
    j["delayedCalls"] = e.DelayedCallCount();
    j["rssBytes"] = ResidentBytes();
    // The services come last and write into the same object, so a counter that reuses one of the
    // names above replaces its value.
    for (auto& add : Hooks().counters) add(j);
    return j;
}

bool Automation::Run(const std::vector<std::string>& args, std::string& error) {
    if (Commands().empty()) RegisterBuiltins();
    if (args.empty()) {
        error = "no command";
        return false;
    }
    auto it = Commands().find(args[0]);
    if (it == Commands().end()) {
        error = "unknown command \"" + args[0] + "\"";
        return false;
    }
    // A command that throws counts as a failed command, with the exception's text as its error, so
    // the script ends with a logged line instead of the program ending.
    try {
        return it->second(args, error);
    } catch (const std::exception& ex) {
        error = ex.what();
        return false;
    }
}

// Runs the lines in order and stops at the first failure; the effects of the lines before it
// remain. The name only serves to label errors.
int Automation::RunText(const std::string& text, const std::string& name) {
    if (Commands().empty()) RegisterBuiltins();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the script.
        ++number;
        const auto hash = line.find('#');
        if (hash != std::string::npos) line = line.substr(0, hash);
        auto words = SplitWords(Trim(line));
        if (words.empty()) continue;
        std::string error;
        if (!Run(words, error)) {
            Log::Error(name + ":" + std::to_string(number) + ": " + error);
            return 1;
        }
        // A command may have led the app to quit. The remaining lines are then dropped, and the
        // script still counts as a success.
        if (Engine::Get().QuitRequested()) break;
    }
    return 0;
}

int Automation::RunFile(const std::string& path) {
    auto text = Paths::ReadFile(path);
    if (!text) {
        Log::Error("cannot read script " + path);
        return 1;
    }
    // The path doubles as the script's name, so an error reads as path, line number and message.
    return RunText(*text, path);
}

}  // namespace zv

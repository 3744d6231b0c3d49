// zivrel-screens: drives the real app headless through every screen a child can reach, in each
// language and at each screen size, and checks each screen against the rules in ScreenRules.h.
// Writes a contact sheet per language (every screen at every size) and exits 1, listing the
// screen, language, size and rule that broke, when any rule does not hold.
//
//   zivrel-screens [--lang EN]... [--size 1280x720]... [--out DIR] [--script FILE] [--shots 1]
// --shots 1 also writes every screen at full size, DIR/runs/CODE-SIZE/SCREEN.png.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ScreenRules.h"
#include "TestHttpServer.h"
#include "activities/account/AccountManager.h"
#include "activities/numbers/Numbers.h"
#include "activities/puzzle/Puzzle.h"
#include "content/AssetDownloader.h"
#include "content/Languages.h"
#include "content/RunSettings.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/net/Reachability.h"
#include "platform/render/Bitmap.h"
#include "platform/render_scene/DisplaySystem.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Image.h"
#include "shell/GUIManager.h"

namespace fs = std::filesystem;

namespace {

// Walks the app through a script once per language and screen size, and gathers what breaks along
// the way. main reads the options, then builds one Run for each pair; Run points the process-wide
// paths, preferences and settings at its own folder and local pack server, starts the engine and
// registers the script commands. The script's "screen" command calls CheckScreen and stores
// findings and pictures in the Run, which main reads once Walk returns, even when it returned
// false. Because that state is shared by the whole process, one Run must be destroyed before the
// next is built. The pictures of all sizes end in one sheet per language.
struct Size {
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// A language's position in this list matters: main turns a --lang code into that index, and the
// script receives it as $LANG.
const std::vector<std::string> kLanguages = zivrel::languages::Codes();
// Used when no --size is given: a 16:9, a 4:3 and a much wider screen, so layouts are tried at
// clearly different proportions.
const std::vector<Size> kSizes = {{1280, 720}, {1024, 768}, {2340, 1080}};

// One checked screen: the name the script gave it and the frame as drawn. main moves the picture
// out, so it must not be read from the Run afterwards.
struct Shot {
    std::string screen;
    zv::Bitmap picture;
};

// Box-filtered copy at a given height.
zv::Bitmap Shrink(const zv::Bitmap& src, int height) {
    zv::Bitmap out;
    out.height = height;
    out.width = std::max(1, src.width * height / std::max(1, src.height));
    out.pixels.assign(static_cast<std::size_t>(out.width * out.height * 4), 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Integer division makes neighbouring blocks meet without gaps, though their widths
            // may differ: from 1024 to 240 columns, x = 0 covers 0 to 3 and x = 3 covers 12 to 16.
            // The max keeps a block at least one pixel wide when the source is smaller than the
            // copy; otherwise n would stay 0 and the averages below would divide by zero.
            const int x0 = x * src.width / out.width,
                      x1 = std::max(x0 + 1, (x + 1) * src.width / out.width);
            const int y0 = y * src.height / out.height,
                      y1 = std::max(y0 + 1, (y + 1) * src.height / out.height);
            unsigned sum[4] = {0, 0, 0, 0}, n = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx, ++n) {
                    const glm::u8vec4 c = src.At(xx, yy);
                    for (int k = 0; k < 4; ++k) sum[k] += c[k];
                }
            // Alpha is set to opaque rather than averaged, so a see-through pixel in the capture
            // does not carry over to the sheet.
            out.Set(x, y, glm::u8vec4(sum[0] / n, sum[1] / n, sum[2] / n, 255));
        }
    return out;
}

// One picture per language: a row per screen, a column per size.
bool WriteSheet(const std::string& path, const std::vector<std::string>& screens,
                const std::map<std::string, std::map<std::string, zv::Bitmap>>& shots,
                const std::vector<Size>& sizes) {
    constexpr int kRow = 180, kGap = 8;
    std::vector<int> colX;
    // Runs along as the next free x and ends as the sheet's width. With the three default sizes
    // the columns start at 8, 336 and 584, and the width comes to 982.
    int width = kGap;
    for (const Size& s : sizes) {
        colX.push_back(width);
        width += s.width * kRow / s.height + kGap;
    }
    // Every row takes 188 pixels, picture and gap, below a first gap of 8, so row 2 starts at y =
    // 384.
    const int height = kGap + static_cast<int>(screens.size()) * (kRow + kGap);
    zv::Bitmap sheet = zv::Bitmap::Filled(width, std::max(height, 1), {40, 40, 48, 255});
    for (std::size_t r = 0; r < screens.size(); ++r)
        for (std::size_t c = 0; c < sizes.size(); ++c) {
            // A screen may be lacking at some size, for instance when that walk stopped early. Its
            // cell then keeps the background colour and the rows below stay in line.
            auto bySize = shots.find(sizes[c].Name());
            if (bySize == shots.end()) continue;
            auto it = bySize->second.find(screens[r]);
            if (it == bySize->second.end()) continue;
            const zv::Bitmap t = Shrink(it->second, kRow);
            const int oy = kGap + static_cast<int>(r) * (kRow + kGap);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width && colX[c] + x < width; ++x)
                    sheet.Set(colX[c] + x, oy + y, t.At(x, y));
        }
    return zv::SaveImageFile(sheet, path);
}

// Replaces every occurrence, and continues after the inserted text, so a replacement that contains
// the searched word is not expanded again. The searched text must not be empty, because find would
// then match at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// One walk in one language at one size. It owns the server, the engine and the services, and the
// commands it registers keep a pointer to it, so it has to outlive the script that uses them.
class Run {
  public:
    Run(const std::string& code, int index, const Size& size, const fs::path& dir,
        const std::string& packs)
        : code_(code), index_(index), size_(size), dir_(dir) {
        // Whatever an earlier run left in this folder goes first, so old preferences, downloaded
        // packs and pictures cannot change what the walk meets. The preferences are opened only
        // after the config folder is set.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        zv::Paths::SetDataDir((dir_ / "data").string());
        zv::Paths::SetConfigDir((dir_ / "config").string());
        zv::Paths::SetPicturesDir((dir_ / "Pictures").string());
        zv::Prefs::Open((dir_ / "config" / "prefs.json").string());
        server_.ServeFolder(packs);
        server_.Serve("/", "ok");
        server_.Start();
        // The app's downloads and its connection test go to the local server. Both settings must
        // be in place before Walk starts the app, and the destructor clears them again.
        zivrel::RunSettings::Current().packServer = server_.BaseUrl();
        zivrel::RunSettings::Current().connectionTestUrl = server_.Url("/");
        // The offline switch is global, so a script that ended with "offline on" must not leave
        // the next run offline.
        zv::SetForceOffline(false);
    }
    ~Run() {
        // The engine goes before the services it was given. Members are destroyed in reverse order
        // of declaration, which would take the services first, hence the explicit resets. The
        // server stops only when the app that talks to it is gone.
        engine_.reset();
        services_.reset();
        server_.Stop();
        zivrel::RunSettings::Current().packServer.clear();
        zivrel::RunSettings::Current().connectionTestUrl.clear();
        zv::SetForceOffline(false);
    }

    // Runs the walk; false when the walk itself broke (a screen it could not reach).
    bool Walk(const std::string& script) {
        // The same narration variants and quiz order on every run, so a finding repeats.
        zv::Random::Seed(19);
        engine_ = std::make_unique<zv::Engine>();
        zv::AppServicesOptions o;
        o.display = true;
        o.camera = "virtual";
        o.width = size_.width;
        o.height = size_.height;
        services_ = std::make_unique<zv::AppServices>(*engine_, o);
        // Only the checked screens (and the app's own captures) are drawn.
        services_->Display()->SetDrawEveryFrame(false);
        // The walk starts where the app does, at the first scene of the build list. An empty list
        // or a scene that fails to load counts as a broken walk.
        const auto& build = engine_->Scenes().BuildList();
        if (build.empty() || !engine_->Scenes().Load(build.front())) return false;
        engine_->RunFrame();
        Commands();
        // The script's placeholders are filled in as plain text: $LANG is this language's index,
        // $CODE its code and $OTHER the index of the following language, wrapping after six, so
        // index 5 gives 0.
        std::string text = Replace(script, "$LANG", std::to_string(index_));
        text = Replace(text, "$CODE", code_);
        text = Replace(text, "$OTHER", std::to_string((index_ + 1) % 6));
        // Zero means that each script line succeeded. Broken screen rules do not show up here;
        // they are collected in failures.
        return zv::Automation::RunText(text, "screens " + code_ + " " + size_.Name()) == 0;
    }

    // One complete line per broken rule, ready to print.
    std::vector<std::string> failures;
    std::vector<Shot> shots;

  private:
    // Must be called before the script runs. In each handler a[0] is the command's own name, so a
    // command with one argument expects size 2. A handler that returns false puts the reason in
    // err.
    void Commands() {
        zv::Automation::AddCommand(
            "screen", [this](const std::vector<std::string>& a, std::string& err) {
                if (a.size() != 2) {
                    err = "screen NAME";
                    return false;
                }
                screens::CheckOptions co;
                // Turns on the rtl rules for these two codes; a further right-to-left language has
                // to be added here to be checked as one.
                co.rightToLeft = code_ == "HB" || code_ == "AR";
                zv::Bitmap shot;
                for (const screens::Finding& f : screens::CheckScreen(
                         *engine_, services_->Ui(), *services_->Display(), co, shot))
                    failures.push_back("screen " + a[1] + ", language " + code_ + ", size " +
                                       size_.Name() + ", rule " + f.rule + ": " + f.detail);
                CheckDialogColours(a[1]);
                shots.push_back({a[1], std::move(shot)});
                // Succeeds even when rules were broken, so one bad screen does not end the walk
                // and the later screens are still checked.
                return true;
            });
        // The pack server misbehaves on request: error (every request fails), hold (a pack
        // is sent in part and the rest waits for `server good`, so its progress bar can be
        // seen), good.
        zv::Automation::AddCommand(
            "server", [this](const std::vector<std::string>& a, std::string& err) {
                if (a.size() != 2 || (a[1] != "error" && a[1] != "hold" && a[1] != "good")) {
                    err = "server error|hold|good";
                    return false;
                }
                // Each request starts from a server without faults, so "hold" after "error" leaves
                // only the stall in force.
                server_.ClearFaults();
                if (a[1] == "error") server_.SetMode(zv::test::FaultSpec::ServerError());
                // Held for at most 15 s: the installer gives up on a stall of 20.
                if (a[1] == "hold") server_.SetMode(zv::test::FaultSpec::StallAfter(400000, 15));
                if (a[1] == "good") server_.ReleaseStalls();
                return true;
            });
        zv::Automation::AddCommand("offline",
                                   [](const std::vector<std::string>& a, std::string& err) {
                                       if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) {
                                           err = "offline on|off";
                                           return false;
                                       }
                                       zv::SetForceOffline(a[1] == "on");
                                       return true;
                                   });
        // Puts the card that answers the question now asked on the desk, alone.
        zv::Automation::AddCommand(
            "show-answer", [](const std::vector<std::string>&, std::string& err) {
                // AnswerNow gives 0 when nothing is asked, which the range check turns into an
                // error. The upper bound matches the ten cards hidden below.
                const int answer = AnswerNow();
                if (answer < 1 || answer > 10) {
                    err = "no question is being asked";
                    return false;
                }
                // All ten cards are hidden first, whichever was showing, and then one is shown:
                // for answer 7, ten hides and "vcam show 7". The first command that fails ends it
                // and leaves its message in err.
                for (int n = 1; n <= 10; ++n)
                    if (!zv::Automation::Run({"vcam", "hide", std::to_string(n)}, err))
                        return false;
                return zv::Automation::Run({"vcam", "show", std::to_string(answer)}, err);
            });
        // Picks up a loose puzzle piece and holds it over the board (`release` lets go).
        zv::Automation::AddCommand(
            "hold-piece", [](const std::vector<std::string>&, std::string& err) {
                // Takes the first loose piece. The manager is checked again before its board is
                // used, as an empty list alone does not tell whether there is a puzzle at all.
                const auto loose = LoosePieces();
                auto* pm = zivrel::PuzzleManager::Instance;
                if (loose.empty() || !pm || !pm->puzzleParent.Get()) {
                    err = "no puzzle piece to pick up";
                    return false;
                }
                return zv::Automation::Run(
                    {"hold", loose.front().first->Path(), pm->puzzleParent->Path()}, err);
            });
        // Drags every loose piece onto its place, as a finger does.
        zv::Automation::AddCommand(
            "solve-puzzle", [](const std::vector<std::string>&, std::string& err) {
                const auto loose = LoosePieces();
                if (loose.empty()) {
                    err = "no puzzle piece to put in place";
                    return false;
                }
                // The list was taken before the first drag, so each piece is tried once. The pause
                // after each drag gives the app time to settle the piece before the next one
                // moves.
                for (const auto& [piece, zone] : loose)
                    if (!zv::Automation::Run({"drag", piece->Path(), zone->Path()}, err) ||
                        !zv::Automation::Run({"wait", "0.3"}, err))
                        return false;
                // A drag that ran without error does not prove the piece stayed, so the scene is
                // asked again: a piece counts as placed only when its zone has become its parent.
                if (LoosePieces().empty()) return true;
                err = "a piece did not stay in its place";
                return false;
            });
        // Waits until a question's objects are all on the table (the narration before it takes
        // longer in some languages).
        zv::Automation::AddCommand(
            "wait-question", [this](const std::vector<std::string>& a, std::string& err) {
                // atof yields 0 for text that is not a number, so "wait-question abc" is refused
                // along with a missing, negative or overlong time.
                const double timeout = a.size() == 2 ? std::atof(a[1].c_str()) : 0;
                if (timeout <= 0 || timeout > 600) {
                    err = "wait-question SECONDS";
                    return false;
                }
                // Frames run until both hold: an answer can already be read while objects are
                // still being created, so AnswerNow alone would let the script go on too early.
                if (engine_->RunUntil([] { return AnswerNow() > 0 && !Building(); }, timeout))
                    return true;
                err = "no question was asked within " + a[1] + " s";
                return false;
            });
    }

    // The puzzle's pieces not yet in place, with their zones.
    static std::vector<std::pair<zv::Node*, zv::Node*>> LoosePieces() {
        std::vector<std::pair<zv::Node*, zv::Node*>> out;
        auto* pm = zivrel::PuzzleManager::Instance;
        if (!pm) return out;
        for (const auto& ref : pm->Shown()) {
            zv::Node* piece = ref.Get();
            if (!piece) continue;
            zv::Node* zone = zv::Engine::Get().FindActive("Target_" + piece->name);
            if (zone && piece->Parent() != zone) out.push_back({piece, zone});
        }
        return out;
    }

    // The answer of the question on the table now, 0 when there is none.
    static int AnswerNow() {
        if (auto* q = zivrel::QuizModeHandler::Instance;
            q && !q->_objActive.empty() && q->qNo >= 1 &&
            q->qNo <= static_cast<int>(q->_QuizList.size()))
            return q->_QuizList[static_cast<std::size_t>(q->qNo - 1)].answer;
        if (auto* m = zivrel::AccountManager::Instance;
            m && !m->_objActive.empty() && m->qNo >= 1 &&
            m->qNo <= static_cast<int>(m->_QuizList.size()))
            return m->_QuizList[static_cast<std::size_t>(m->qNo - 1)].answer;
        return 0;
    }
    static bool Building() {
        auto* m = zivrel::AccountManager::Instance;
        return m && m->IsCreating();
    }

    // Yes looks the same in every dialog, and so does No.
    void CheckDialogColours(const std::string& screen) {
        for (auto* image : engine_->FindComponents<zv::Image>()) {
            zv::Node& n = image->node();
            if (!n.ActiveInHierarchy() || (n.name != "btnYes" && n.name != "btnNo")) continue;
            auto [it, first] =
                dialogColours_.emplace(n.name, std::make_pair(image->color, n.Path()));
            if (!first && it->second.first != image->color)
                failures.push_back("screen " + screen + ", language " + code_ + ", size " +
                                   size_.Name() + ", rule yes-no: " + n.Path() +
                                   " is not coloured like " + it->second.second);
        }
    }

    // Button name to its reference colour and the path of the button that set it. Kept for the
    // whole run, so dialogs on different screens are compared with each other.
    std::map<std::string, std::pair<glm::vec4, std::string>> dialogColours_;
    std::string code_;
    int index_;
    Size size_;
    fs::path dir_;
    zv::test::TestHttpServer server_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::AppServices> services_;
};

// Returns the exit status for main to pass on: 2 means the checks could not be started as asked,
// as opposed to 1 for broken rules.
int Usage() {
    std::fprintf(stderr,
                 "usage: zivrel-screens [--lang CODE]... [--size WxH]... [--out DIR] "
                 "[--script FILE] [--shots 1]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> langs;
    std::vector<Size> sizes;
    fs::path out = "zivrel-screens";
    std::string scriptPath = ZIVREL_SCREENS_SCRIPT;
    bool fullShots = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so an option standing last, such as a bare --shots, is a
        // usage error.
        if (i + 1 >= argc) return Usage();
        const std::string v = argv[++i];
        if (a == "--lang") {
            langs.push_back(v);
        } else if (a == "--size") {
            Size s{};
            // Both numbers must be read: "1280x720" gives two, "1280" only one and is refused. The
            // limits keep out sizes that are too small to lay out or too large to draw.
            if (std::sscanf(v.c_str(), "%dx%d", &s.width, &s.height) != 2 || s.width < 64 ||
                s.height < 64 || s.width > 8192 || s.height > 8192)
                return Usage();
            sizes.push_back(s);
        } else if (a == "--out") {
            out = v;
        } else if (a == "--script") {
            scriptPath = v;
        } else if (a == "--shots") {
            fullShots = v == "1";
        } else {
            return Usage();
        }
    }
    if (langs.empty()) langs = kLanguages;
    if (sizes.empty()) sizes = kSizes;
    const auto script = zv::Paths::ReadFile(scriptPath);
    if (!script) {
        std::fprintf(stderr, "zivrel-screens: cannot read %s\n", scriptPath.c_str());
        return 2;
    }
    // The English sound pack is looked up only to find the folder that holds the packs; each run's
    // server then serves that folder.
    const auto enPack = zv::Paths::FindAsset("packs/en_audio.0");
    const std::string packs = enPack ? fs::path(*enPack).parent_path().string() : "";
    if (!enPack) {
        std::fprintf(stderr, "zivrel-screens: the sound packs built with the app are missing\n");
        return 2;
    }
    // Keeps the app's log out of the output. It is still recorded, and the last 80 lines are
    // printed when a walk breaks.
    zv::Log::SetStderr(false);
    fs::create_directories(out);

    // Adds up broken rules, broken walks and sheets that could not be written, over all languages
    // and sizes.
    int failed = 0;
    for (const std::string& code : langs) {
        int index = -1;
        for (std::size_t k = 0; k < kLanguages.size(); ++k)
            if (kLanguages[k] == code) index = static_cast<int>(k);
        if (index < 0) return Usage();
        // Screen names in the order first met, which become the sheet's rows. If the first size
        // shows A and B and the second A, C and B, the rows are A, B, C.
        std::vector<std::string> order;
        std::map<std::string, std::map<std::string, zv::Bitmap>> shots;
        for (const Size& size : sizes) {
            // Lives for one pass of the loop, so its destructor has reset the shared settings
            // before the next size starts.
            Run run(code, index, size, out / "runs" / (code + "-" + size.Name()), packs);
            const bool walked = run.Walk(*script);
            for (auto& f : run.failures) std::printf("%s\n", f.c_str());
            failed += static_cast<int>(run.failures.size());
            if (!walked) {
                std::printf("language %s, size %s: the walk through the screens broke; the log:\n",
                            code.c_str(), size.Name().c_str());
                for (auto& l : zv::Log::Recent(80)) std::printf("  %s\n", l.text.c_str());
                ++failed;
            }
            for (auto& s : run.shots) {
                // The full-size file is written before the picture is moved into the map below;
                // afterwards the Shot is empty. It goes into the run's own folder, which the Run
                // emptied when it was built.
                if (fullShots)
                    zv::SaveImageFile(
                        s.picture,
                        (out / "runs" / (code + "-" + size.Name()) / (s.screen + ".png")).string());
                if (std::find(order.begin(), order.end(), s.screen) == order.end())
                    order.push_back(s.screen);
                // A name used twice in one walk keeps only its last picture, in its single row.
                shots[size.Name()][s.screen] = std::move(s.picture);
            }
            // Without this, the log printed for a broken walk could contain lines from the walk
            // before it.
            zv::Log::ClearHistory();
        }
        const std::string sheet = (out / ("screens-" + code + ".png")).string();
        if (!WriteSheet(sheet, order, shots, sizes)) {
            std::printf("cannot write %s\n", sheet.c_str());
            ++failed;
        }
        // The sheet has no lettering, so this text file names its rows, one screen per line from
        // top to bottom.
        std::string legend;
        for (auto& s : order) legend += s + "\n";
        std::FILE* f = std::fopen((out / ("screens-" + code + ".txt")).c_str(), "w");
        if (f) {
            std::fputs(legend.c_str(), f);
            std::fclose(f);
        }
        std::printf("%s: %zu screens at %zu sizes, contact sheet %s\n", code.c_str(), order.size(),
                    sizes.size(), sheet.c_str());
    }
    if (failed) std::printf("zivrel-screens: %d problem(s)\n", failed);
    return failed ? 1 : 0;
}

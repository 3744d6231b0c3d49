/*
 * Turns the command line into an Options value, and holds the help text for the same flags.
 * ParseOptions walks the arguments once from left to right: a plain flag sets a field on the spot,
 * while a flag with a value takes the next argument through one of two local helpers, and the
 * numeric helper is built on the textual one. The first failure ends the walk with a message in
 * error and no Options, so a caller gets either a complete result or none. Nothing is kept between
 * calls. The help text and the parser are separate lists that nothing ties together, so adding or
 * renaming a flag means editing both.
 */
#include "Options.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace zivrel {

std::string Usage() {
    // The raw string starts right after the opening parenthesis, so its line breaks and
    // indentation reach the terminal as typed. Defaults quoted here, such as 1280x720, are copies
    // of the initialisers in Options and have to be changed along with them.
    return R"(Usage: zivrel [options]
A number-card learning app for young children.

  --headless            no window: offscreen, simulated clock, silent audio
  --tour                headless run of the demo tour (implies --headless); its
                        pictures go to --tour-dir (default ./zivrel-tour)
  --tour-dir DIR        where the tour writes its pictures
  --seconds N           stop after N seconds (headless default: 5)
  --scene NAME          start in this scene instead of the first one
  --width W --height H  window size (default 1280x720)
  --fullscreen          fullscreen window
  --data-dir DIR        app data folder (default: $XDG_DATA_HOME/zivrel)
  --config-dir DIR      preferences folder (default: $XDG_CONFIG_HOME/zivrel)
  --assets DIR          extra asset folder searched first
  --camera SOURCE       scripted | virtual | webcam index (0) | image folder | video file
                        (default: the first webcam, else the virtual camera)
  --record FILE.avi     also write the camera's pictures to a video file; replay it
                        later with --camera FILE.avi
  --pack-server URL     fetch the sound packs from URL/<code>_audio.0 (also $ZIVREL_PACK_SERVER)
  --offline             behave as if no network could be reached
  --connection-test-url URL   the address the settings panel tries before a download
                        (default: where the pack comes from)
  --marker-link LINK    what "print the cards" opens (default: the deck PDF built with the app)
  --seed N              seed the random generator (tests; the app never does)
  --script FILE         drive the app with an automation script
  --log FILE            write the debug log to FILE (appended; default: zivrel.log in
                        the data folder, the previous run's kept as zivrel.log.1)
  --verbose             show the whole debug log on the terminal too (default: what
                        the app is doing, warnings and errors)
  --version             print the version
  --help                this text
)";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    // The index also moves inside value(), which steps over the argument it consumes; the loop's
    // own increment then lands on the next flag.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A reference bound to this element, not to the index: after value() has advanced i, it
        // still names the flag, which the range message in number() relies on.
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, a leading dash included. That is how
        // "--seconds -5" gets as far as the range check and is refused there, instead of "-5"
        // being read as a flag.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Checked against its range before it is converted: out of range, a conversion to
        // int or to an unsigned number is undefined.
        auto number = [&](double min, double max, auto setter) -> bool {
            // When the value is absent, value() has already written the message, so number() only
            // passes the failure on.
            std::string v;
            if (!value(v)) return false;
            char* end = nullptr;
            const double d = std::strtod(v.c_str(), &end);
            // Each test catches something the others let through: "5s" stops strtod at the "s"; an
            // empty string stops at its own terminator and looks fully read; "nan" is fully read
            // and compares false with both limits, so only isfinite refuses it.
            if (!end || *end != '\0' || v.empty() || !std::isfinite(d) || d < min || d > max) {
                // The limits are printed as whole numbers, since to_string on a double would add
                // six decimals. The largest limit in use, 1e18, still fits a long long.
                error = a + " needs a number from " + std::to_string(static_cast<long long>(min)) +
                        " to " + std::to_string(static_cast<long long>(max)) + ", got \"" + v +
                        "\"";
                return false;
            }
            // The setter runs only for an accepted number and does the narrowing itself. Fractions
            // are cut, not rounded: "--width 800.9" gives 800, and "--width 0.5" was already
            // refused for being below 1.
            setter(d);
            return true;
        };
        bool ok = true;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--tour")
            o.tour = o.headless = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--seconds")
            ok = number(0, 1e9, [&](double d) { o.seconds = d; });
        else if (a == "--width")
            ok = number(1, 16384, [&](double d) { o.width = static_cast<int>(d); });
        else if (a == "--height")
            ok = number(1, 16384, [&](double d) { o.height = static_cast<int>(d); });
        else if (a == "--seed")
            ok = number(0, 1e18, [&](double d) { o.seed = static_cast<unsigned long long>(d); });
        else if (a == "--scene")
            ok = value(o.scene);
        else if (a == "--data-dir")
            ok = value(o.dataDir);
        else if (a == "--config-dir")
            ok = value(o.configDir);
        else if (a == "--assets")
            ok = value(o.assetsDir);
        else if (a == "--log")
            ok = value(o.logFile);
        else if (a == "--script")
            ok = value(o.script);
        else if (a == "--camera")
            ok = value(o.camera);
        else if (a == "--record")
            ok = value(o.record);
        else if (a == "--tour-dir")
            ok = value(o.tourDir);
        else if (a == "--pack-server")
            ok = value(o.packServer);
        else if (a == "--offline")
            o.offline = true;
        else if (a == "--connection-test-url")
            ok = value(o.connectionTestUrl);
        else if (a == "--marker-link")
            ok = value(o.markerLink);
        else {
            // Positional arguments end up here too, as everything outside a flag's value has to
            // match a flag.
            error = "unknown option \"" + a + "\"";
            ok = false;
        }
        // Stops at the first problem, so in "--bogus --help" the help flag is not reached and the
        // caller reports the unknown option.
        if (!ok) return std::nullopt;
    }
    // An empty argument list gives the defaults unchanged. When a flag is repeated, the last value
    // wins.
    return o;
}

}  // namespace zivrel

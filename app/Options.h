#pragma once
#include <optional>
#include <string>
#include <vector>

namespace zivrel {

struct Options {
    bool headless = false;
    bool tour = false;
    bool help = false;
    bool version = false;
    double seconds = -1;  // run length; < 0: until quit (headless default: 5 s)
    std::string scene;    // first scene; default: build position 0
    std::string dataDir;
    std::string configDir;
    std::string assetsDir;
    std::string logFile;   // empty: the data folder's zivrel.log
    bool verbose = false;  // every log line on the terminal too
    std::string script;
    std::string camera;  // "scripted", "virtual", a webcam index, a folder or a video file
    std::string record;  // the camera's frames also go to this video file
    std::string tourDir = "zivrel-tour";
    std::string packServer;         // sound packs from this server instead of the ones built in
    bool offline = false;           // act as if no network could be reached
    std::string connectionTestUrl;  // the settings panel's connection test
    std::string markerLink;         // what "print the cards" opens
    std::optional<unsigned long long> seed;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
};

// Parses argv; on a bad flag fills error and returns nullopt.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string Usage();

}  // namespace zivrel

#pragma once
// The automation driver: runs a script of commands, one per line, against the running app.
//   wait SECONDS | wait-until scene NAME TIMEOUT | wait-until active PATH TIMEOUT
//   tap PATH | drag PATH PATH [FRAMES] | hold PATH PATH [FRAMES] | release
//   select PATH INDEX | slide PATH VALUE
//   key back | app pause | app resume | call TYPE.OPERATION [ARG]
//   screenshot FILE | dump FILE | stats FILE
// '#' starts a comment. Services plug in through hooks; other modules add commands.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv {

class Node;
class Engine;

struct AutomationHooks {
    std::function<bool(Node&, std::string& error)> tap;
    std::function<bool(Node& from, Node& to, int frames, std::string& error)> drag;
    // drag without its release, and the release
    std::function<bool(Node& from, Node& to, int frames, std::string& error)> hold;
    std::function<bool(std::string& error)> release;
    std::function<bool(Node&, int index, std::string& error)> select;
    std::function<bool(Node&, float value, std::string& error)> slide;
    std::function<bool(const std::string& file, std::string& error)> screenshot;
    std::function<void()> keyBack;
    std::function<void(bool paused)> app;
    std::function<std::vector<std::string>()> audioPlaying;
    // Add control values (text, fill, value, index) to a node's dump entry.
    std::vector<std::function<void(Node&, nlohmann::json&)>> inspectors;
    // Add a service's live counters (audio objects, particle effects...) to the stats.
    std::vector<std::function<void(nlohmann::json&)>> counters;
};

class Automation {
  public:
    using Command = std::function<bool(const std::vector<std::string>& args, std::string& error)>;

    static AutomationHooks& Hooks();
    static void AddCommand(const std::string& name, Command command);

    // Runs a script file; returns 0 on success, 1 on a script error (logged with the line).
    static int RunFile(const std::string& path);
    static int RunText(const std::string& text, const std::string& name = "script");

    // A script's number: finite and within min..max (checked before any conversion: a number
    // out of its type's range converts to nothing defined). False otherwise.
    static bool ParseNumber(const std::string& word, double& out, double min, double max);
    // Splits a line into words; "double quotes" keep spaces.
    static std::vector<std::string> SplitWords(const std::string& line);
    // Runs one command given as words (args[0] is the command word); false: error says why.
    static bool Run(const std::vector<std::string>& args, std::string& error);
    // The JSON of the dump command.
    static nlohmann::json Dump();
    // Engine time, scene and the live counters: nodes, components, sequences, delayed calls,
    // resident memory, and whatever the services add.
    static nlohmann::json Stats();
    static Node* Resolve(const std::string& path);
};

}  // namespace zv

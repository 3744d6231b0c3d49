#pragma once
// A seeded "child at the screen" for long runs: it taps visible controls and 3-D objects,
// drags objects onto others, raises card events on the scripted tracker and presses back,
// with pauses between, for a stretch of engine time. The same seed on the same app gives the
// same run; every action is logged as the script line that repeats it.
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace zv {

class AppServices;
class Node;

struct MonkeyCounts {
    std::uint64_t taps = 0;
    std::uint64_t drags = 0;
    std::uint64_t cards = 0;
    std::uint64_t backs = 0;
};

class Monkey {
  public:
    // Nodes whose name is in `avoid` are never touched (the exit confirmation, say); "back" in
    // it keeps the monkey off the back key.
    Monkey(AppServices& services, std::uint64_t seed, std::set<std::string> avoid);

    // Acts for `seconds` of engine time. False (error says why) only when a command it issued
    // failed in a way no tap can explain; the app asking to quit ends the run early.
    bool Run(double seconds, std::string& error);

    // Everything every monkey has done in this process.
    static MonkeyCounts& Totals();

  private:
    enum class Action { Control, Object, Drag, Card, Back };
    struct Target {
        Node* node = nullptr;
        glm::vec2 point{0.0f};
    };

    bool Act(Action action, std::string& error);
    std::vector<Target> Controls();
    std::vector<Target> Objects(bool triggers);
    bool Avoided(const Node& node) const;
    bool OnScreen(glm::vec2 p) const;
    double Uniform(double lo, double hi);
    std::size_t Pick(std::size_t n);
    bool Command(const std::vector<std::string>& words, std::string& error);
    void TapPoint(glm::vec2 p);

    AppServices& services_;
    std::mt19937_64 rng_;
    std::set<std::string> avoid_;
};

// Adds `monkey SECONDS SEED [AVOID...]` to the automation driver, acting on `services`;
// nullptr unbinds it (the services are going).
void AddMonkeyCommand(AppServices* services);

}  // namespace zv

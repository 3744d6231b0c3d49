#pragma once
// Text resources by name ("Letter_EN", "Subtitle"), looked up under resources/ of the asset
// roots as NAME.txt or NAME.json.
#include <optional>
#include <string>

namespace zv {

class Resources {
  public:
    static std::optional<std::string> LoadText(const std::string& name);
    static bool Exists(const std::string& name);
    static std::optional<std::string> PathOf(const std::string& name);
};

}  // namespace zv

#include "platform/core/Resources.h"

#include "platform/base/Paths.h"

namespace zv {

std::optional<std::string> Resources::PathOf(const std::string& name) {
    // Names are plain identifiers; anything that could climb out of the folder is refused.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::nullopt;
    for (const char* ext : {".txt", ".json"})
        if (auto p = Paths::FindAsset("resources/" + name + ext)) return p;
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& name) {
    auto p = PathOf(name);
    if (!p) return std::nullopt;
    return Paths::ReadFile(*p);
}

bool Resources::Exists(const std::string& name) {
    return PathOf(name).has_value();
}

}  // namespace zv

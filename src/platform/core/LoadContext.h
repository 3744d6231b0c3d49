#pragma once
// What field readers need from the scene loader: references resolved once the whole file
// exists, and templates by name.
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace zv {

class Node;
class Component;

// A scene-data error; the loader adds the file and node path.
class FieldError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class LoadContext {
  public:
    virtual ~LoadContext() = default;
    // j is a node path string, {"node": path}, {"template": name} or null.
    virtual void DeferNodeRef(const nlohmann::json& j, std::function<void(Node*)> set) = 0;
    // j is a node path, or {"node": path, "component": TypeName}; set gets the node and the
    // named type (empty: the caller picks by its own type).
    virtual void DeferComponentRef(const nlohmann::json& j,
                                   std::function<void(Node*, const std::string&)> set) = 0;
    // The current field name for error messages (nested: "_objCount[2].objNumber").
    virtual void PushField(const std::string& name) = 0;
    virtual void PopField() = 0;
};

}  // namespace zv

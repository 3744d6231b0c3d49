#pragma once
// A loaded scene: its name, build position and root nodes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Node.h"

namespace zv {

class Scene {
  public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    int BuildIndex() const { return buildIndex_; }
    // Live scenes run their components; staging scenes and template libraries do not.
    bool Live() const { return live_; }

    Node* CreateNode(std::string name, Node* parent = nullptr);
    const std::vector<std::unique_ptr<Node>>& Roots() const { return roots_; }
    Node* FindRoot(std::string_view name) const;
    // "Root/Child/Leaf"; the first part names a root node.
    Node* FindPath(std::string_view path) const;
    std::size_t NodeCount() const;

    // Engine internals.
    void AttachRoot(std::unique_ptr<Node> node, int index = -1);
    std::unique_ptr<Node> DetachRoot(Node* node);
    void SetLive(bool live) { live_ = live; }

  private:
    std::string name_;
    int buildIndex_;
    bool live_ = false;
    std::vector<std::unique_ptr<Node>> roots_;
};

}  // namespace zv

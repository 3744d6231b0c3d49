/*
 * Owns a scene's root nodes, and through them creates, finds, counts, attaches and detaches nodes.
 * Ownership moves as unique_ptr, while lookups return plain pointers that the caller must not
 * delete.
 */
#include "platform/core/Scene.h"

namespace zv {

Scene::~Scene() {
    roots_.clear();
}

Node* Scene::CreateNode(std::string name, Node* parent) {
    auto node = std::make_unique<Node>(std::move(name));
    Node* raw = node.get();
    if (parent)
        parent->AttachChild(std::move(node));
    else
        AttachRoot(std::move(node));
    return raw;
}

Node* Scene::FindRoot(std::string_view name) const {
    for (auto& r : roots_)
        if (r->IsAlive() && r->name == name) return r.get();
    return nullptr;
}

Node* Scene::FindPath(std::string_view path) const {
    auto slash = path.find('/');
    Node* root = FindRoot(path.substr(0, slash));
    // Without a slash the root was looked up by the whole path and is itself the answer.
    // "Root/Child/Leaf" finds "Root" and passes it "Child/Leaf".
    if (!root || slash == std::string_view::npos) return root;
    return root->Find(path.substr(slash + 1));
}

std::size_t Scene::NodeCount() const {
    std::size_t n = 0;
    for (auto& r : roots_) r->Walk([&](Node&) { ++n; });
    return n;
}

void Scene::AttachRoot(std::unique_ptr<Node> node, int index) {
    node->SetScene(this);
    // The default -1 appends, as does any index at or past the end.
    if (index < 0 || index >= static_cast<int>(roots_.size()))
        roots_.push_back(std::move(node));
    else
        roots_.insert(roots_.begin() + index, std::move(node));
}

std::unique_ptr<Node> Scene::DetachRoot(Node* node) {
    for (auto it = roots_.begin(); it != roots_.end(); ++it) {
        if (it->get() == node) {
            // Taken out first, since erasing a filled slot would destroy the node.
            std::unique_ptr<Node> out = std::move(*it);
            roots_.erase(it);
            return out;
        }
    }
    return nullptr;
}

}  // namespace zv

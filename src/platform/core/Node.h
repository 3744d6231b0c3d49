/*
 * Holds one element of the scene tree, with its transform, flags and components, and the typed
 * searches over them. Local values are the stored truth, and world values are worked out from them
 * through the parent chain. Ownership runs downwards through unique_ptr, while parent and scene
 * are plain back pointers that the attach and detach calls keep in step. Component searches skip
 * dead components and test types with dynamic_cast, and the searches through children build on the
 * single-node ones.
 */
#pragma once
// A node of the object hierarchy: name, active flag, layer, transform, children, components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/base/Rotation.h"
#include "platform/core/Object.h"

namespace zv {

// Only declared here, because Component.h is included after the class; the template bodies that
// need the full type follow that include.
class Component;
class Scene;

// Chooses the axes that Rotate turns about: the node's own or the world's.
enum class Space { Self, World };

// Rotations are Euler angles as EulerToQuat (platform/base/Rotation.h) reads them.
glm::vec3 QuatToEuler(const glm::quat& q);

// Pointers handed out by the accessors are borrowed and end with the node or component they point
// to.
class Node : public Object {
  public:
    explicit Node(std::string name = "Node");
    ~Node() override;
    // The children and components have a single owner, so a node cannot be copied as a value;
    // Engine::Clone makes copies.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Need not be unique: lookups by name return the first living match in child order.
    std::string name;
    int layer = 0;

    // Active flags.
    bool ActiveSelf() const { return activeSelf_; }
    // True only if this node and every ancestor have their own flag set.
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // Transform, local values.
    const glm::vec3& LocalPosition() const { return localPosition_; }
    const glm::vec3& LocalEuler() const { return localEuler_; }
    const glm::quat& LocalRotation() const { return localRotation_; }
    const glm::vec3& LocalScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalEuler(const glm::vec3& eulerDegrees);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalScale(const glm::vec3& s);

    // Transform, world values.
    glm::mat4 LocalMatrix() const;
    glm::mat4 WorldMatrix() const;
    glm::vec3 WorldPosition() const;
    glm::quat WorldRotation() const;
    glm::vec3 LossyScale() const;
    void SetWorldPosition(const glm::vec3& p);
    void SetWorldRotation(const glm::quat& q);
    void Rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;

    // Hierarchy.
    Node* Parent() const { return parent_; }
    // Null until the node, or a parent it is attached to, is given a scene.
    Scene* OwnerScene() const;
    Node* Root();
    // Moves under a new parent (nullptr: a root of the same scene). keepWorld keeps the world
    // pose, otherwise the local values stay as they are.
    void SetParent(Node* parent, bool keepWorld = false);
    std::size_t ChildCount() const { return children_.size(); }
    // Null past the end instead of an error: with three children, Child(3) is null.
    Node* Child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    std::vector<Node*> Children() const;
    Node* FindChild(std::string_view name) const;  // direct child by name
    Node* Find(std::string_view path) const;       // "a/b/c" below this node
    bool IsDescendantOf(const Node* ancestor) const;
    std::string Path() const;  // "Root/Child/This"
    int SiblingIndex() const;

    // Components.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<A>(args)...)));
    }
    Component* AddComponent(std::unique_ptr<Component> c);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // The raw list, in the order added, including components that are dead but not yet detached.
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    Component* FindComponent(std::string_view typeName) const;

    // Depth-first walk over this node and its descendants.
    template <class F>
    void Walk(F&& f, bool includeInactive = true) {
        // Tests only the node's own flag. Descent stops at the first inactive node, so everything
        // below it is left out, but ancestors of the starting node are not looked at.
        if (!includeInactive && !activeSelf_) return;
        f(*this);
        // Loops by index and rereads the size, so the callback may append children; an iterator
        // could be invalidated when the vector grows.
        for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->Walk(f, includeInactive);
    }

    // Engine internals.
    void SetScene(Scene* scene);
    std::unique_ptr<Node> DetachChild(Node* child);
    void AttachChild(std::unique_ptr<Node> child, int index = -1);
    // Passes ownership to the caller without any lifecycle call; null if the component is not on
    // this node.
    std::unique_ptr<Component> DetachComponent(Component* c);
    // Adds without lifecycle calls (copies being assembled).
    void AttachComponentRaw(std::unique_ptr<Component> c) { components_.push_back(std::move(c)); }
    void MarkDestroyed();
    bool destroyPending = false;

  private:
    void InvalidateWorld();
    void OnHierarchyActiveChanged(bool nowActive);

    bool activeSelf_ = true;
    glm::vec3 localPosition_{0.0f};
    // The same rotation as localRotation_, held as degrees. Whoever writes one must write the
    // other, as the setters and SetParent do.
    glm::vec3 localEuler_{0.0f};
    // The first argument is w, so this is the identity rotation.
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    Node* parent_ = nullptr;
    Scene* scene_ = nullptr;
    // The order here is the sibling order that SiblingIndex reports.
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    // Cache filled by WorldMatrix, mutable so that const reads can refresh it; even a read may
    // therefore write to the node and its ancestors.
    mutable glm::mat4 world_{1.0f};
    // Starts true so that the first read computes the matrix. While it is false, the ancestors'
    // caches are valid too.
    mutable bool worldDirty_ = true;

    friend class Engine;
};

}  // namespace zv

#include "platform/core/Component.h"

namespace zv {

// Returns the first living match in the order added. A base class as T also finds derived
// components, and the node's active state plays no part.
template <class T>
T* Node::GetComponent() const {
    for (auto& c : components_)
        if (c->IsAlive())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (c->IsAlive())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

// Depth first, with this node's own components before its children's. Without includeInactive, the
// starting node must be active through its whole parent chain.
template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_) {
        // The child's own flag is enough, since its parent is already known to be active.
        if (!includeInactive && !ch->ActiveSelf()) continue;
        if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

// Collects matches in Walk order, a parent's before its children's. Without includeInactive, flags
// are tested from this node down, not above it.
template <class T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    // Walk is not const because its callback receives a mutable node; this callback only reads, so
    // the cast changes nothing.
    const_cast<Node*>(this)->Walk(
        [&](Node& n) {
            for (auto* t : n.GetComponents<T>()) out.push_back(t);
        },
        includeInactive);
    return out;
}

}  // namespace zv

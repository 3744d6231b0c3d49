/*
 * Keeps the transforms and the tree of the scene hierarchy. A local setter marks the cached world
 * matrix stale from its node downwards, and WorldMatrix rebuilds it on the next read, parents
 * first. Moving a node hands its unique_ptr from the old parent or scene to the new one, with the
 * scene pointer updated through the subtree. Active state and component changes reach the Engine
 * only while the node is active in a live scene or enters or leaves that state, and only after the
 * node's own fields are up to date.
 */
#include "platform/core/Node.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace zv {


// Reads the angles back from the matrix entries. Away from the poles, y and z each come from two
// entries that share the factor cos(x), which atan2 cancels. The result is in degrees, with x from
// -90 to 90.
glm::vec3 QuatToEuler(const glm::quat& q) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // m[col][row]; R = Ry * Rx * Rz, so R(1,2) = -sin(x).
    const float sx = -m[2][1];
    float x, y, z;
    // Within about 0.26 degrees of straight up or down cos(x) nears zero and the entries for y and
    // z fade out. Only a combination of y and z is then defined, so z becomes 0 and y takes the
    // whole turn: x 90, y 30, z 10 reads back as x 90, y 20, z 0.
    if (std::abs(sx) < 0.99999f) {
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        // Rounding noise, and a negative zero, become plain 0. The next line gives a half turn one
        // spelling: -179.9999 becomes 180.
        if (std::abs(deg[i]) < 1e-4f) deg[i] = 0.0f;
        if (deg[i] <= -179.9995f) deg[i] = 180.0f;
    }
    return deg;
}

Node::Node(std::string n) : name(std::move(n)) {}

Node::~Node() {
    // Children and components go first so their destructors still see a valid parent.
    components_.clear();
    children_.clear();
}

bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->activeSelf_) return false;
    return true;
}

// Changes the node's own flag, and tells the engine only if that changes the effective state.
// Under an inactive parent the flag is just stored.
void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    const bool parentActive = !parent_ || parent_->ActiveInHierarchy();
    activeSelf_ = active;
    if (!parentActive || !scene_ || !scene_->Live() || !Engine::Exists()) return;
    if (active)
        Engine::Get().NotifyActivated(*this);
    else
        Engine::Get().NotifyDeactivated(*this);
}

// Stops at a node that is already stale, because its descendants are stale too: WorldMatrix cannot
// refresh a child without refreshing its ancestors first.
void Node::InvalidateWorld() {
    if (worldDirty_) return;
    worldDirty_ = true;
    for (auto& c : children_) c->InvalidateWorld();
}

void Node::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    // Clearing the flag first gets past the early return in InvalidateWorld, so the children are
    // visited even if this node was already stale.
    worldDirty_ = false;
    InvalidateWorld();
}

// Keeps the angles exactly as given: a y of 270 reads back as 270, whereas the same turn set
// through SetLocalRotation reads back as -90.
void Node::SetLocalEuler(const glm::vec3& e) {
    localEuler_ = e;
    localRotation_ = EulerToQuat(e);
    worldDirty_ = false;
    InvalidateWorld();
}

void Node::SetLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    localEuler_ = QuatToEuler(localRotation_);
    worldDirty_ = false;
    InvalidateWorld();
}

void Node::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    worldDirty_ = false;
    InvalidateWorld();
}

// Translation * rotation * scale, so a point is scaled first, then turned, then moved.
glm::mat4 Node::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

glm::mat4 Node::WorldMatrix() const {
    if (worldDirty_) {
        world_ = parent_ ? parent_->WorldMatrix() * LocalMatrix() : LocalMatrix();
        worldDirty_ = false;
    }
    return world_;
}

glm::vec3 Node::WorldPosition() const {
    return glm::vec3(WorldMatrix()[3]);
}

// Multiplies the quaternions up the parent chain instead of using the cached matrix, whose columns
// also carry scale.
glm::quat Node::WorldRotation() const {
    return parent_ ? parent_->WorldRotation() * localRotation_ : localRotation_;
}

// Takes the lengths of the matrix columns, so the result is never negative and a mirrored axis
// loses its sign.
glm::vec3 Node::LossyScale() const {
    const glm::mat4 m = WorldMatrix();
    return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
            glm::length(glm::vec3(m[2]))};
}

void Node::SetWorldPosition(const glm::vec3& p) {
    SetLocalPosition(parent_ ? glm::vec3(glm::inverse(parent_->WorldMatrix()) * glm::vec4(p, 1.0f))
                             : p);
}

void Node::SetWorldRotation(const glm::quat& q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->WorldRotation()) * q : q);
}

// A delta on the right turns about the node's own axes, one on the left about the world axes.
void Node::Rotate(const glm::vec3& eulerDegrees, Space space) {
    const glm::quat delta = EulerToQuat(eulerDegrees);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * delta);
    else
        SetWorldRotation(delta * WorldRotation());
}

glm::vec3 Node::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(WorldMatrix() * glm::vec4(local, 1.0f));
}

// Needs an invertible world matrix, so no zero scale on this node or its ancestors.
glm::vec3 Node::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(glm::inverse(WorldMatrix()) * glm::vec4(world, 1.0f));
}

Scene* Node::OwnerScene() const {
    return scene_;
}

Node* Node::Root() {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

void Node::SetScene(Scene* scene) {
    scene_ = scene;
    for (auto& c : children_) c->SetScene(scene);
}

// Hands ownership to the caller; dropping the result deletes the subtree. The scene pointer is
// left as it was until the node is attached again. Returns null if the node is not a direct child.
std::unique_ptr<Node> Node::DetachChild(Node* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<Node> out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            return out;
        }
    }
    return nullptr;
}

// The subtree takes this node's scene. A negative index, or one at or past the end, appends: with
// three children, -1 and 3 both add a fourth at the back.
void Node::AttachChild(std::unique_ptr<Node> child, int index) {
    child->parent_ = this;
    child->SetScene(scene_);
    child->worldDirty_ = false;
    child->InvalidateWorld();
    if (index < 0 || index >= static_cast<int>(children_.size()))
        children_.push_back(std::move(child));
    else
        children_.insert(children_.begin() + index, std::move(child));
}

void Node::SetParent(Node* parent, bool keepWorld) {
    if (parent == parent_) return;
    // Refuses a move below itself, which would make the subtree own itself in a cycle.
    if (parent && (parent == this || parent->IsDescendantOf(this))) return;
    // Active state and world pose are read before the detach, which clears the parent they depend
    // on.
    const bool wasActive = ActiveInHierarchy() && scene_ && scene_->Live();
    const glm::mat4 world = WorldMatrix();
    const glm::quat worldRot = WorldRotation();

    // A root is owned by its scene, so a node without a parent must have a scene here. The local
    // unique_ptr keeps the node alive between the two owners.
    std::unique_ptr<Node> self = parent_ ? parent_->DetachChild(this) : scene_->DetachRoot(this);
    if (!self) return;
    Scene* oldScene = scene_;
    if (parent) {
        parent->AttachChild(std::move(self));
    } else {
        oldScene->AttachRoot(std::move(self));
    }
    // Solves for local values that give the old pose under the new parent: world x 5 below an
    // unrotated, unscaled parent at x 2 gives local x 3.
    if (keepWorld) {
        const glm::mat4 parentInv = parent ? glm::inverse(parent->WorldMatrix()) : glm::mat4(1.0f);
        const glm::mat4 local = parentInv * world;
        localPosition_ = glm::vec3(local[3]);
        glm::vec3 s{glm::length(glm::vec3(local[0])), glm::length(glm::vec3(local[1])),
                    glm::length(glm::vec3(local[2]))};
        // Column lengths hide a mirror, which shows only in the determinant's sign; x carries the
        // minus whichever axis it came from.
        if (glm::determinant(glm::mat3(local)) < 0) s.x = -s.x;
        localScale_ = s;
        const glm::quat parentRot = parent ? parent->WorldRotation() : glm::quat(1, 0, 0, 0);
        localRotation_ = glm::normalize(glm::inverse(parentRot) * worldRot);
        localEuler_ = QuatToEuler(localRotation_);
        worldDirty_ = false;
        InvalidateWorld();
    }
    // Compared only after the pose is final, so engine callbacks see the node in its new place. A
    // move between two active places sends no notification.
    const bool nowActive = ActiveInHierarchy() && scene_ && scene_->Live();
    if (Engine::Exists() && wasActive != nowActive) {
        if (nowActive)
            Engine::Get().NotifyActivated(*this);
        else
            Engine::Get().NotifyDeactivated(*this);
    }
}

// Returns a copied list, so a caller can reparent nodes while looping over it. Dead children are
// included, unlike in FindChild.
std::vector<Node*> Node::Children() const {
    std::vector<Node*> out;
    out.reserve(children_.size());
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

Node* Node::FindChild(std::string_view n) const {
    for (auto& c : children_)
        if (c->IsAlive() && c->name == n) return c.get();
    return nullptr;
}

// Walks one name at a time and gives null at the first miss. Empty parts and "." are skipped, so
// "a//b" equals "a/b", and an empty path returns this node.
Node* Node::Find(std::string_view path) const {
    const Node* cur = this;
    std::size_t start = 0;
    while (cur && start <= path.size()) {
        auto pos = path.find('/', start);
        auto part = path.substr(start, pos == std::string_view::npos ? pos : pos - start);
        if (!part.empty() && part != ".") cur = cur->FindChild(part);
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return const_cast<Node*>(cur);
}

bool Node::IsDescendantOf(const Node* ancestor) const {
    for (const Node* n = parent_; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

// Begins with the root's own name, while Find starts below the node it is called on.
std::string Node::Path() const {
    std::string p = name;
    for (const Node* n = parent_; n; n = n->parent_) p = n->name + "/" + p;
    return p;
}

// A root is looked up in its scene's list, so it must have a scene. Dead siblings still count as
// positions.
int Node::SiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->Roots();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

// The component gets its node and its place in the list before it is enabled, so its callbacks can
// already use both. The returned pointer is borrowed; the node stays the owner.
Component* Node::AddComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->SetNodeInternal(this);
    components_.push_back(std::move(c));
    if (scene_ && scene_->Live() && ActiveInHierarchy() && Engine::Exists())
        Engine::Get().EnableComponent(*raw);
    return raw;
}

// Compares the exact type name, so a base class name does not find a derived component, unlike
// GetComponent.
Component* Node::FindComponent(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->IsAlive() && typeName == c->TypeName()) return c.get();
    return nullptr;
}

std::unique_ptr<Component> Node::DetachComponent(Component* c) {
    for (auto it = components_.begin(); it != components_.end(); ++it) {
        if (it->get() == c) {
            std::unique_ptr<Component> out = std::move(*it);
            components_.erase(it);
            return out;
        }
    }
    return nullptr;
}

// Covers this node alone; children and components are not visited here.
void Node::MarkDestroyed() {
    MarkDead();
}

}  // namespace zv

#pragma once
// Components: behaviour attached to a node, with a fixed lifecycle
//   created (OnCreate) -> enabled (OnEnable) -> started (Start, before the first Update)
//   -> Update / LateUpdate each frame -> disabled (OnDisable) -> destroyed (OnDestroy).
// Components own timed sequences (coroutines) and delayed calls by operation name.
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Object.h"
#include "platform/core/Sequence.h"
#include "platform/core/Value.h"

namespace zv {

class Node;
class TypeInfo;

class Component : public Object {
  public:
    Component() = default;
    // Copies (template instances) take the scene data, never the runtime state.
    Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    Node* GetNode() const { return node_; }
    Node& node() const { return *node_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    bool Started() const { return started_; }

    // Type identity, filled in by ZV_COMPONENT.
    virtual const char* TypeName() const = 0;
    virtual std::unique_ptr<Component> CloneComponent() const = 0;
    const TypeInfo* Type() const;

    // Lifecycle hooks.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // The app went to the background (true) or came back (false).
    virtual void OnApplicationPause(bool paused) {}
    // Physics: a collider entered or left a trigger on this node (or this node's collider
    // entered or left another's trigger).
    virtual void OnTriggerEnter(Node& other) {}
    virtual void OnTriggerExit(Node& other) {}
    // Pointer pressed on this node's collider, moved while held, released (anywhere).
    virtual void OnPointerDown() {}
    virtual void OnPointerDrag() {}
    virtual void OnPointerUp() {}

    // Timed sequences. The first step runs inside this call.
    SequenceHandle StartSequence(std::string name, Sequence seq);
    // Starts the operation registered under name (it must return a Sequence).
    SequenceHandle StartSequence(std::string_view name, const Value& arg = {});
    void StopSequence(std::string_view name);
    void StopAllSequences();
    bool IsSequenceRunning(std::string_view name) const;

    // Delayed calls of a registered operation by name.
    void CallLater(std::string_view operation, double seconds, const Value& arg = {});
    void CancelCalls();
    void CancelCall(std::string_view operation);
    bool IsCallPending(std::string_view operation = {}) const;

    // Calls a registered operation by name; returns its result (none for void).
    Value Invoke(std::string_view operation, const Value& arg = {});

    // Engine internals.
    void SetNodeInternal(Node* n) { node_ = n; }
    void MarkDeadInternal() { MarkDead(); }
    bool created_ = false;
    bool enableNotified_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;

  private:
    Node* node_ = nullptr;
    bool enabled_ = true;
};

// Declares the type glue inside a component class: ZV_COMPONENT(WN_Manager)
#define ZV_COMPONENT(T)                                                \
  public:                                                              \
    static constexpr const char* kTypeName = #T;                       \
    const char* TypeName() const override {                            \
        return kTypeName;                                              \
    }                                                                  \
    std::unique_ptr<::zv::Component> CloneComponent() const override { \
        return std::make_unique<T>(*this);                             \
    }                                                                  \
                                                                       \
  private:

}  // namespace zv

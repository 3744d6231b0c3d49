/*
 * Forwards a component's requests to the engine, which keeps the sequences and delayed calls and
 * runs the lifecycle hooks. Calls by name look the operation up in the type registry first.
 * Stopping, cancelling and asking are harmless without an engine, while starting a sequence object
 * or queueing a call needs one, because Engine::Get throws.
 */
#include "platform/core/Component.h"

#include "platform/base/Log.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

namespace zv {

Component::~Component() = default;

const TypeInfo* Component::Type() const {
    return Registry::Find(TypeName());
}

bool Component::IsActiveAndEnabled() const {
    return IsAlive() && enabled_ && node_ && node_->IsAlive() && node_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // The flag is kept even when no hook runs now: for a node that is inactive or in a scene not
    // yet live, the engine reads it when the node is activated.
    enabled_ = enabled;
    if (!node_ || !node_->OwnerScene() || !node_->OwnerScene()->Live() ||
        !node_->ActiveInHierarchy() || !Engine::Exists())
        return;
    if (enabled)
        Engine::Get().EnableComponent(*this);
    else
        Engine::Get().DisableComponent(*this);
}

SequenceHandle Component::StartSequence(std::string name, Sequence seq) {
    return Engine::Get().StartSequence(*this, std::move(name), std::move(seq));
}

SequenceHandle Component::StartSequence(std::string_view name, const Value& arg) {
    const TypeInfo* t = Type();
    const OpInfo* op = t ? t->FindOp(name) : nullptr;
    // An operation that exists but is not marked as a sequence is refused too.
    if (!op || !op->sequence) {
        Log::Error(std::string(TypeName()) + ": no sequence named \"" + std::string(name) + "\"");
        return {};
    }
    op->call(*this, arg);
    return {};
}

void Component::StopSequence(std::string_view name) {
    // To the engine an empty name means every sequence, so it is swapped for a non-empty one here;
    // StopAllSequences is the call that stops them all.
    if (Engine::Exists()) Engine::Get().StopSequences(*this, name.empty() ? "\x01" : name);
}

void Component::StopAllSequences() {
    if (Engine::Exists()) Engine::Get().StopSequences(*this, {});
}

bool Component::IsSequenceRunning(std::string_view name) const {
    return Engine::Exists() && Engine::Get().IsSequenceRunning(*this, name);
}

void Component::CallLater(std::string_view operation, double seconds, const Value& arg) {
    Engine::Get().CallLater(*this, std::string(operation), seconds, arg);
}

void Component::CancelCalls() {
    if (Engine::Exists()) Engine::Get().CancelCalls(*this, {});
}

void Component::CancelCall(std::string_view operation) {
    // An empty name cancels nothing here, since the engine would take it to mean all of this
    // component's calls.
    if (Engine::Exists() && !operation.empty()) Engine::Get().CancelCalls(*this, operation);
}

bool Component::IsCallPending(std::string_view operation) const {
    return Engine::Exists() && Engine::Get().IsCallPending(*this, operation);
}

Value Component::Invoke(std::string_view operation, const Value& arg) {
    const TypeInfo* t = Type();
    const OpInfo* op = t ? t->FindOp(operation) : nullptr;
    if (!op) {
        Log::Error(std::string(TypeName()) + ": no operation named \"" + std::string(operation) +
                   "\"");
        return {};
    }
    return op->call(*this, arg);
}

}  // namespace zv

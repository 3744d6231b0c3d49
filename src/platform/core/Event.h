#pragma once
// Events that scene data can wire to operations of components by name, plus run-time
// listeners added from code. A wired listener gets its own constant argument if it has one,
// else the event's argument; an operation that takes no argument is called without it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Value.h"

namespace zv {

class Component;

struct WiredListener {
    Ref<Component> target;
    std::string operation;
    Value constant;  // none: pass the event's own argument
};

void InvokeWired(const WiredListener& listener, const Value& eventArg);

template <class... Args>
class Event {
    static_assert(sizeof...(Args) <= 1, "events carry at most one argument");

  public:
    std::vector<WiredListener> wired;

    int AddListener(std::function<void(Args...)> fn) {
        listeners_.push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return wired.size() + listeners_.size(); }

    void Invoke(Args... args) {
        Value arg;
        if constexpr (sizeof...(Args) == 1) arg = Value(args...);
        const auto wiredCopy = wired;
        for (const auto& w : wiredCopy) InvokeWired(w, arg);
        const auto copy = listeners_;
        for (const auto& [id, fn] : copy) fn(args...);
    }

  private:
    std::vector<std::pair<int, std::function<void(Args...)>>> listeners_;
    int nextId_ = 1;
};

}  // namespace zv

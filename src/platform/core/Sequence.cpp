#include "platform/core/Sequence.h"

#include <exception>
#include <stdexcept>

#include "platform/base/Log.h"
#include "platform/core/Engine.h"

namespace zv {

void Sequence::promise_type::unhandled_exception() {
    // An error ends the sequence (and the ones waiting on it); the app goes on.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("sequence ended by an error: ") + e.what());
    } catch (...) {
        Log::Error("sequence ended by an unknown error");
    }
    if (task) task->stopped = true;
}

void Sequence::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    // A stopped task does not hand control back to the sequence that waited on this one.
    auto& p = h.promise();
    if (!p.continuation) return;
    if (!p.task) {
        p.continuation.resume();  // not run through the engine (no task): straight back
    } else if (!p.task->stopped) {
        p.task->current = p.continuation;
        p.task->next = p.continuation;
    }
}

void Sequence::await_suspend(std::coroutine_handle<promise_type> parent) {
    auto& child = handle_.promise();
    child.task = parent.promise().task;
    child.continuation = parent;
    if (child.task) {
        child.task->current = handle_;
        child.task->next = handle_;
    } else {
        handle_.resume();  // not started through the engine (no task): run it here
    }
}

bool WaitAwaiter::await_ready() noexcept {
    if (kind != WaitKind::Condition) return false;
    if (condition && *condition && !(*condition)()) return false;
    delete condition;  // already true (or none): no wait at all
    condition = nullptr;
    return true;
}

void WaitAwaiter::await_suspend(Sequence::Handle h) {
    auto& p = h.promise();
    p.wait = WaitState{};
    p.wait.kind = kind;
    if (condition) {
        p.wait.condition = std::move(*condition);
        delete condition;
        condition = nullptr;
    }
    if (Engine::Exists()) {
        Engine& e = Engine::Get();
        p.wait.frame = e.FrameCount();
        p.wait.afterEndOfFrame = e.InEndOfFrame();
        if (kind == WaitKind::Seconds) p.wait.resumeAt = e.Time() + seconds;
    }
    if (p.task) p.task->current = h;
}

WaitAwaiter Wait(double seconds) {
    WaitAwaiter w;
    w.kind = seconds <= 0.0 ? WaitKind::NextFrame : WaitKind::Seconds;
    w.seconds = seconds;
    return w;
}

WaitAwaiter NextFrame() {
    WaitAwaiter w;
    w.kind = WaitKind::NextFrame;
    return w;
}

WaitAwaiter EndOfFrame() {
    WaitAwaiter w;
    w.kind = WaitKind::EndOfFrame;
    return w;
}

WaitAwaiter UntilFunction(std::function<bool()> condition) {
    WaitAwaiter w;
    w.kind = WaitKind::Condition;
    w.condition = new std::function<bool()>(std::move(condition));
    return w;
}

}  // namespace zv

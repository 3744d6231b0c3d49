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

std::coroutine_handle<> Sequence::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    // A stopped task does not hand control back to the sequence that waited on this one.
    auto& p = h.promise();
    if (p.continuation && !(p.task && p.task->stopped)) return p.continuation;
    return std::noop_coroutine();
}

std::coroutine_handle<> Sequence::await_suspend(std::coroutine_handle<promise_type> parent) {
    auto& child = handle_.promise();
    child.task = parent.promise().task;
    child.continuation = parent;
    if (child.task) child.task->current = handle_;
    return handle_;
}

bool WaitAwaiter::await_ready() const noexcept {
    if (state.kind == WaitKind::Condition) return state.condition && state.condition();
    return false;
}

void WaitAwaiter::await_suspend(Sequence::Handle h) {
    auto& p = h.promise();
    p.wait = state;
    if (Engine::Exists()) {
        Engine& e = Engine::Get();
        p.wait.frame = e.FrameCount();
        p.wait.afterEndOfFrame = e.InEndOfFrame();
        if (state.kind == WaitKind::Seconds) p.wait.resumeAt = e.Time() + state.resumeAt;
    }
    if (p.task) p.task->current = h;
}

WaitAwaiter Wait(double seconds) {
    WaitAwaiter w;
    if (seconds <= 0.0) {
        w.state.kind = WaitKind::NextFrame;
    } else {
        w.state.kind = WaitKind::Seconds;
        w.state.resumeAt = seconds;  // made absolute when suspending
    }
    return w;
}

WaitAwaiter NextFrame() {
    WaitAwaiter w;
    w.state.kind = WaitKind::NextFrame;
    return w;
}

WaitAwaiter EndOfFrame() {
    WaitAwaiter w;
    w.state.kind = WaitKind::EndOfFrame;
    return w;
}

WaitAwaiter Until(std::function<bool()> condition) {
    WaitAwaiter w;
    w.state.kind = WaitKind::Condition;
    w.state.condition = std::move(condition);
    return w;
}

}  // namespace zv

#pragma once
// Timed sequences: C++20 coroutines owned by a component.
//
//   zv::Sequence Loader::LoadScene() {
//       co_await zv::Wait(0);           // <= 0 seconds: until the next frame
//       ...
//   }
//   StartSequence("LoadScene", LoadScene());
//
// Waits: Wait(seconds), NextFrame(), EndOfFrame(), Until(condition), and another Sequence
// (co_await Child()), which runs its first step at once and resumes the caller when it ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/Coroutine.h"

namespace zv {

class Component;
struct SequenceTask;

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Condition };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double resumeAt = 0.0;
    std::int64_t frame = 0;
    bool afterEndOfFrame = false;
    std::function<bool()> condition;
};

class Sequence {
  public:
    struct promise_type {
        SequenceTask* task = nullptr;
        WaitState wait;
        std::coroutine_handle<promise_type> continuation;  // the sequence that awaits this one

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    Handle Release() { return std::exchange(handle_, {}); }

    // Awaiting a sequence runs it as a child of the awaiting one. Control passes between them
    // through the task (SequenceTask::next), never by resuming one inside the other's
    // await_suspend: that becomes a forced tail call, which WebAssembly without the tail-call
    // feature cannot make.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    void await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume() noexcept {}

  private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// The awaitable waits. Trivially destructible on purpose: GCC 12 may destroy a temporary
// awaiter of a co_await expression twice, so it owns nothing that a second destruction
// could free again; a condition moves into the waiting sequence when it suspends.
struct WaitAwaiter {
    WaitKind kind = WaitKind::None;
    double seconds = 0.0;
    std::function<bool()>* condition = nullptr;  // owned until handed over
    bool await_ready() noexcept;
    void await_suspend(Sequence::Handle h);
    void await_resume() const noexcept {}
};
static_assert(std::is_trivially_destructible_v<WaitAwaiter>);

WaitAwaiter Wait(double seconds);
WaitAwaiter NextFrame();
WaitAwaiter EndOfFrame();
WaitAwaiter UntilFunction(std::function<bool()> condition);
// The condition must be a named callable:
//   auto done = [&] { return request->IsDone(); };
//   co_await zv::Until(done);
// GCC 12 destroys lambda temporaries inside a co_await expression twice, so a temporary is
// refused at compile time.
template <class F>
WaitAwaiter Until(F& condition) {
    return UntilFunction(std::function<bool()>(condition));
}
template <class F>
requires(!std::is_lvalue_reference_v<F>) WaitAwaiter Until(F&& condition)
= delete;

// A started sequence, as seen from outside.
struct SequenceTask {
    Component* owner = nullptr;
    std::string name;
    Sequence::Handle root;
    Sequence::Handle current;  // innermost running coroutine
    Sequence::Handle next;     // to resume as soon as the running one suspends
    bool stopped = false;
    bool running = false;  // inside resume()
    bool finished = false;
};

class SequenceHandle {
  public:
    SequenceHandle() = default;
    explicit SequenceHandle(std::weak_ptr<SequenceTask> t) : task_(std::move(t)) {}
    bool Running() const {
        auto t = task_.lock();
        return t && !t->stopped && !t->finished;
    }

  private:
    std::weak_ptr<SequenceTask> task_;
};

}  // namespace zv

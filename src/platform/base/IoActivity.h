#pragma once
// Counts real I/O in flight (downloads, blocking connection tests) so the simulated clock
// never runs ahead of the wall clock while a peer is involved.
#include <atomic>

namespace zv {

class IoActivity {
  public:
    static void Begin() { Counter().fetch_add(1, std::memory_order_relaxed); }
    static void End() { Counter().fetch_sub(1, std::memory_order_relaxed); }
    static int InFlight() { return Counter().load(std::memory_order_relaxed); }

  private:
    static std::atomic<int>& Counter() {
        static std::atomic<int> counter{0};
        return counter;
    }
};

class IoGuard {
  public:
    IoGuard() { IoActivity::Begin(); }
    ~IoGuard() { IoActivity::End(); }
    IoGuard(const IoGuard&) = delete;
    IoGuard& operator=(const IoGuard&) = delete;
};

}  // namespace zv

#pragma once
// Tests that wait for the browser (a Fetch answer) cannot block: a page, and node too, deliver
// the answer only between calls into wasm. Such a test starts its work and returns a step that
// the runner calls again every few milliseconds until it says done, or the time is up.
#include <functional>
#include <string>
#include <vector>

namespace zvweb {

struct AsyncCheck {
    std::vector<std::string> failures;
    void Expect(bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
    }
};

using AsyncStep = std::function<bool(AsyncCheck&)>;  // true: done

struct AsyncTest {
    std::string name;
    std::function<AsyncStep()> start;
    double timeoutMs;
};

std::vector<AsyncTest>& AsyncTests();

struct AsyncRegistration {
    AsyncRegistration(const char* name, std::function<AsyncStep()> start, double timeoutMs) {
        AsyncTests().push_back({name, std::move(start), timeoutMs});
    }
};

}  // namespace zvweb

#define ZV_ASYNC_TEST(Name, TimeoutMs)                                                   \
    static zvweb::AsyncStep Name##_Start();                                              \
    static zvweb::AsyncRegistration Name##_registration(#Name, Name##_Start, TimeoutMs); \
    static zvweb::AsyncStep Name##_Start()

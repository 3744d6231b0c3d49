// The wasm tests' main under node: the GoogleTest tests first, then the tests that wait for the
// browser's event loop (AsyncTest.h), one after another; the exit code covers both.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "AsyncTest.h"

namespace zvweb {

// Registrations run while the statics of other source files are being built, in no fixed order
// between files. Making the list on first use ensures that it exists for the first of them.
std::vector<AsyncTest>& AsyncTests() {
    static std::vector<AsyncTest> tests;
    return tests;
}

namespace {

struct Run {
    int gtestResult = 0;
    // While step is set this is the running test; otherwise it is the first one still to be
    // considered.
    std::size_t next = 0;
    int passed = 0, failed = 0;
    AsyncStep step;
    AsyncCheck check;
    double deadline = 0;
    std::string filter;
};

bool Wanted(const Run& run, const std::string& name) {
    // The same filter as GoogleTest's, for the names Async.NAME (a plain substring is enough).
    return run.filter.empty() || run.filter == "*" ||
           run.filter.find("Async") != std::string::npos ||
           run.filter.find(name) != std::string::npos;
}

// Each call polls the running test or starts the next wanted one, then schedules itself and
// returns, because the browser's answers arrive only between calls.
void Tick(void* arg) {
    auto& run = *static_cast<Run*>(arg);
    auto& tests = AsyncTests();
    if (run.step) {
        const AsyncTest& t = tests[run.next];
        const bool done = run.step(run.check);
        const bool late = emscripten_get_now() > run.deadline;
        // A step that reports done counts as finished even if the deadline passed meanwhile.
        if (!done && !late) return emscripten_async_call(Tick, arg, 5);
        if (!done)
            run.check.failures.push_back("did not finish within " +
                                         std::to_string(static_cast<int>(t.timeoutMs)) + " ms");
        for (auto& f : run.check.failures) std::printf("  %s\n", f.c_str());
        const bool ok = run.check.failures.empty();
        std::printf("[ %s ] Async.%s\n", ok ? "      OK" : " FAILED ", t.name.c_str());
        (ok ? run.passed : run.failed)++;
        // Dropping the step also releases what it captured, so this test's downloads are gone
        // before the next one starts.
        run.step = nullptr;
        ++run.next;
    }
    while (run.next < tests.size() && !Wanted(run, tests[run.next].name)) ++run.next;
    if (run.next < tests.size()) {
        const AsyncTest& t = tests[run.next];
        std::printf("[ RUN      ] Async.%s\n", t.name.c_str());
        run.check = {};
        run.deadline = emscripten_get_now() + t.timeoutMs;
        run.step = t.start();
        return emscripten_async_call(Tick, arg, 0);
    }
    std::printf("async: %d passed, %d failed\n", run.passed, run.failed);
    std::fflush(stdout);
    // main has long returned, so the exit code has to be given here.
    emscripten_force_exit(run.gtestResult != 0 || run.failed != 0 ? 1 : 0);
}

}  // namespace
}  // namespace zvweb

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // On the heap because the ticks use it after main has returned.
    auto* run = new zvweb::Run;
    // Read after InitGoogleTest, which takes the filter from the arguments.
    run->filter = ::testing::GTEST_FLAG(filter);
    run->gtestResult = RUN_ALL_TESTS();
    emscripten_async_call(zvweb::Tick, run, 0);
    return 0;
}

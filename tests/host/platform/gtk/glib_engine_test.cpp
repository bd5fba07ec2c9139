// The engine on a real GLib main loop, with real threads; no display needed.
#include "platform/gtk/glib_engine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace kestro::gtk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the loop, ended with code 99 should it still run after 10 s: a hanging loop would hang the
// whole test run. The guard goes with the run, as every test shares GLib's default context.
int run_guarded(GlibEngine& engine) {
    const guint guard = g_timeout_add_seconds(
        10,
        +[](gpointer engine) -> gboolean {
            static_cast<GlibEngine*>(engine)->quit(99);
            return G_SOURCE_REMOVE;
        },
        &engine);
    const int code = engine.run();
    if (code != 99) g_source_remove(guard);
    return code;
}

TEST(GlibEngine, WorkDispatchedFromOtherThreadsRunsOnTheLoopThreadInOrder) {
    GlibEngine engine;
    const auto loop_thread = std::this_thread::get_id();
    constexpr int kThreads = 4;
    constexpr int kTasks = 500;
    // Touched only on the loop thread: a task run elsewhere would race here (and fail the
    // thread check below).
    std::vector<std::vector<int>> seen(kThreads);
    bool all_on_loop_thread = true;
    int done = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                engine.dispatch([&, t, i] {
                    all_on_loop_thread &= std::this_thread::get_id() == loop_thread;
                    seen[t].push_back(i);
                    if (++done == kThreads * kTasks) engine.quit(7);
                });
            }
        });
    }
    EXPECT_EQ(run_guarded(engine), 7);
    for (auto& worker : workers) worker.join();
    EXPECT_TRUE(all_on_loop_thread);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasks)) << "thread " << t;
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(GlibEngine, DispatchWakesALoopThatHasNothingElseToDo) {
    GlibEngine engine;
    // The worker waits until the loop is surely asleep, with no timer due before the guard's.
    std::thread worker([&engine] {
        std::this_thread::sleep_for(200ms);
        engine.dispatch([&engine] { engine.quit(3); });
    });
    const auto started = Clock::now();
    EXPECT_EQ(run_guarded(engine), 3);
    EXPECT_LT(Clock::now() - started, 5s);
    worker.join();
}

TEST(GlibEngine, TimersRunOnceEachNotBeforeTheirDelayInTheOrderTheyFallDue) {
    GlibEngine engine;
    const auto started = Clock::now();
    std::vector<std::pair<int, Clock::duration>> fired;
    engine.after(120ms, [&] { fired.emplace_back(120, Clock::now() - started); });
    engine.after(40ms, [&] { fired.emplace_back(40, Clock::now() - started); });
    engine.after(0ms, [&] { fired.emplace_back(0, Clock::now() - started); });
    engine.after(300ms, [&engine] { engine.quit(0); });
    EXPECT_EQ(run_guarded(engine), 0);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].first, 0);
    EXPECT_EQ(fired[1].first, 40);
    EXPECT_EQ(fired[2].first, 120);
    EXPECT_GE(fired[1].second, 40ms);
    EXPECT_GE(fired[2].second, 120ms);
}

TEST(GlibEngine, TheFirstReasonToEndCounts) {
    struct Case {
        const char* name;
        std::function<void(GlibEngine&)> end;
        int expected;
    };
    const Case cases[] = {
        {"quit then quit", [](GlibEngine& e) { e.quit(1), e.quit(0); }, 1},
        {"quit then restart", [](GlibEngine& e) { e.quit(2), e.restart(); }, 2},
        // The restart handler's result is what run returns.
        {"restart then quit", [](GlibEngine& e) { e.restart(), e.quit(0); }, 42},
    };
    for (const auto& c : cases) {
        GlibEngine engine;
        engine.set_restart([] { return 42; });
        engine.dispatch([&] { c.end(engine); });
        EXPECT_EQ(run_guarded(engine), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kestro::gtk

/*
 * Runs the overlay functions against a fake platform and checks three things: the calls the fake
 * window records, the state it is left in, and the events the fake page receives. Putting a call's
 * name into a `failing` set makes that call fail while it is still recorded, so a test can tell a
 * step that failed from one that was skipped. Toggling ends either in the same four steps as a
 * direct show, followed by "window-shown", or in a "request-hide" event that leaves the window
 * untouched. Each test builds its own platform, because calls and events accumulate in it.
 */
#include "lib/overlay/overlay.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "lib/log.hpp"
#include "test_files.hpp"

namespace kestro {
namespace {

using Calls = std::vector<std::string>;

// Serves twice: as the exact record a show must leave, and as the names of the steps to make fail.
// The visibility and focus queries are absent, so a direct show must not ask them.
const Calls kShowSteps{"unminimize", "show", "maximize", "focus"};

// `Fails` means the query itself returns an error, which the toggle has to treat as a third case
// beside true and false.
enum class Answer { Yes, No, Fails };
enum class Outcome { Shows, RequestsHide };

// One row of the decision table: the two window answers and the auto-dismiss flag going in, and
// the single permitted outcome.
struct ToggleCase {
    Answer visible;
    bool auto_dismiss;
    Answer focused;
    Outcome outcome;
};

class ToggleRules : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleRules, ShowsOrAsksThePageToHide) {
    const auto& c = GetParam();
    fake::Platform p;
    auto& w = p.desktop.window;
    w.visible = c.visible == Answer::Yes;
    w.focused = c.focused == Answer::Yes;
    // For `Fails` the window's own field stays false, but the query reports an error instead of
    // that value.
    if (c.visible == Answer::Fails) w.failing.insert("is_visible");
    if (c.focused == Answer::Fails) w.failing.insert("has_focus");
    AutoDismissState auto_dismiss;
    auto_dismiss.set(c.auto_dismiss);

    overlay::toggle_overlay(p.desktop, auto_dismiss, p.page);

    if (c.outcome == Outcome::Shows) {
        // The page hears of every show, so that a hide it still has pending cannot undo it.
        ASSERT_EQ(p.page.events.size(), 1u);
        EXPECT_EQ(p.page.events[0].first, "window-shown");
        // These hold even for rows that began hidden, unfocused or with a failing query, since the
        // show steps themselves are not made to fail here.
        EXPECT_TRUE(w.visible);
        EXPECT_TRUE(w.maximized);
        EXPECT_TRUE(w.focused);
    } else {
        ASSERT_EQ(p.page.events.size(), 1u);
        EXPECT_EQ(p.page.events[0].first, "request-hide");
        // The hide request carries no data, so the payload has to be JSON null.
        EXPECT_TRUE(p.page.events[0].second.is_null());
        // The host never hides by itself: the page does after its transition.
        for (const auto& call : w.calls) {
            // Any other recorded call, such as "hide" or "focus", means the toggle acted on the
            // window while the page was still to decide.
            EXPECT_TRUE(call == "is_visible" || call == "has_focus") << call;
        }
    }
    // The focus is only asked about when it decides something.
    const bool asked_focus =
        std::find(w.calls.begin(), w.calls.end(), "has_focus") != w.calls.end();
    // For example, visible with auto-dismiss off needs the focus to choose, so "has_focus" is
    // recorded. Hidden with auto-dismiss off, or visible with it on, is settled without it, and
    // the query must be missing.
    EXPECT_EQ(asked_focus, c.visible == Answer::Yes && !c.auto_dismiss);
}

// Covers the three answers for visibility, though not every combination with the other two inputs.
// An unknown visibility leads to showing, while an unknown focus on a visible window leads to
// hiding.
INSTANTIATE_TEST_SUITE_P(
    AllStates, ToggleRules,
    ::testing::Values(
        // Hidden, or visibility unknown: always show, whatever the rest says.
        ToggleCase{Answer::No, true, Answer::No, Outcome::Shows},
        ToggleCase{Answer::No, false, Answer::Yes, Outcome::Shows},
        ToggleCase{Answer::No, false, Answer::Fails, Outcome::Shows},
        ToggleCase{Answer::Fails, true, Answer::Yes, Outcome::Shows},
        ToggleCase{Answer::Fails, false, Answer::No, Outcome::Shows},
        // Visible with auto-dismiss on: always ask the page to hide.
        ToggleCase{Answer::Yes, true, Answer::Yes, Outcome::RequestsHide},
        ToggleCase{Answer::Yes, true, Answer::No, Outcome::RequestsHide},
        ToggleCase{Answer::Yes, true, Answer::Fails, Outcome::RequestsHide},
        // Visible with auto-dismiss off: hide when focused (or unknown), else to the front.
        ToggleCase{Answer::Yes, false, Answer::Yes, Outcome::RequestsHide},
        ToggleCase{Answer::Yes, false, Answer::Fails, Outcome::RequestsHide},
        ToggleCase{Answer::Yes, false, Answer::No, Outcome::Shows}));

TEST(ShowOverlay, RestoresShowsMaximizesAndFocusesInThatOrder) {
    fake::Platform p;
    p.desktop.window.minimized = true;
    overlay::show_overlay(p.desktop, p.page);
    EXPECT_EQ(p.desktop.window.calls, kShowSteps);
    EXPECT_TRUE(p.desktop.window.focused);
    ASSERT_EQ(p.page.events.size(), 1u);
    EXPECT_EQ(p.page.events[0].first, "window-shown");
}

// Fails each step alone and then the four together. The full sequence must be recorded each time,
// so an error in one step may not end the show early.
TEST(ShowOverlay, AttemptsEveryStepWhenEachFails) {
    for (const auto& failing : kShowSteps) {
        fake::Platform p;
        p.desktop.window.failing.insert(failing);
        overlay::show_overlay(p.desktop, p.page);
        EXPECT_EQ(p.desktop.window.calls, kShowSteps) << failing;
    }
    fake::Platform p;
    p.desktop.window.failing = {kShowSteps.begin(), kShowSteps.end()};
    overlay::show_overlay(p.desktop, p.page);
    EXPECT_EQ(p.desktop.window.calls, kShowSteps);
}

// The operations return no error to their caller, so the log is where a failure can be seen. One
// failure is arranged per message looked for.
TEST(WindowOperations, EveryFailedRequestReachesTheLog) {
    const auto folder = testing_files::fresh_folder("kestro-overlay-log");
    const auto file = folder / "Kestro.log";
    ASSERT_TRUE(log::open_file(file).ok());
    fake::Platform p;
    // With "is_visible" failing, the toggle below takes the show path, which is why its message
    // ends in "showing".
    p.desktop.window.failing = {"show", "set_skip_taskbar", "is_visible"};
    p.desktop.failing.insert("monitors");
    AutoDismissState dismiss;
    overlay::show_overlay(p.desktop, p.page);
    overlay::set_auto_dismiss(p.desktop, dismiss, false);
    overlay::set_preferred_monitor(p.desktop, "HDMI-1");
    overlay::toggle_overlay(p.desktop, dismiss, p.page);
    log::close_file();
    std::ifstream in(file);
    // Reads the whole file into one string. The log was closed first, so the reading does not
    // depend on lines still held by an open stream.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    for (const char* line : {"[WARN][overlay] show failed: show failed",
                             "[WARN][overlay] skip taskbar failed: set_skip_taskbar failed",
                             "[WARN][overlay] the monitors could not be listed: monitors failed",
                             "[WARN][overlay] visibility unknown, showing: is_visible failed"}) {
        // The text is searched for as a part of the log, so whatever else a line holds before the
        // level does not matter.
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    std::filesystem::remove_all(folder);
}

TEST(WindowOperations, DoNothingWithoutTheWindow) {
    fake::Platform p;
    p.desktop.has_window = false;
    AutoDismissState auto_dismiss;
    overlay::show_overlay(p.desktop, p.page);
    overlay::toggle_overlay(p.desktop, auto_dismiss, p.page);
    overlay::hide_overlay(p.desktop);
    overlay::set_auto_dismiss(p.desktop, auto_dismiss, false);
    overlay::set_preferred_monitor(p.desktop, "HDMI-1");
    // With no window there is nothing to call, and the page must not be told of a show that did
    // not happen.
    EXPECT_TRUE(p.desktop.window.calls.empty());
    EXPECT_TRUE(p.page.events.empty());
    // The flag is the host's, not the window's: it changes all the same.
    EXPECT_FALSE(auto_dismiss.get());
    for (const auto& label : p.desktop.labels_asked) EXPECT_EQ(label, "main");
}

// Flag, stacking and taskbar start at the opposite of the wanted value, so a change that was
// skipped cannot pass unnoticed. Stacking is made to fail, and the taskbar must follow all the
// same.
TEST(SetAutoDismiss, SetsFlagStackingAndTaskbarTogetherDespiteFailures) {
    for (bool enabled : {false, true}) {
        fake::Platform p;
        p.desktop.window.always_on_top = !enabled;
        p.desktop.window.skip_taskbar = !enabled;
        p.desktop.window.failing.insert("set_always_on_top");
        AutoDismissState auto_dismiss;
        auto_dismiss.set(!enabled);
        overlay::set_auto_dismiss(p.desktop, auto_dismiss, enabled);
        EXPECT_EQ(auto_dismiss.get(), enabled);
        EXPECT_EQ(p.desktop.window.skip_taskbar, enabled);
        // Two calls mean the failing stacking change was attempted as well as the taskbar change.
        EXPECT_EQ(p.desktop.window.calls.size(), 2u);
    }
}

// `calls` is the exact window record expected for `name`; an empty list means the window must not
// be touched.
struct MonitorCase {
    std::string name;
    Calls calls;
};

class PreferredMonitor : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(PreferredMonitor, MovesOnlyOnAnExactName) {
    fake::Platform p;
    // The fields are name, x, y, width and height. The monitor without a name comes first, so
    // matching an empty name against it would show up as a move to 0,0.
    p.desktop.monitor_list = {
        {"", 0, 0, 800, 600},
        {"HDMI-1", 800, 0, 1920, 1080},
        {"DP-2", 2720, 0, 2560, 1440},
        {"DP-2", 5280, 0, 1024, 768},
    };
    overlay::set_preferred_monitor(p.desktop, GetParam().name);
    EXPECT_EQ(p.desktop.window.calls, GetParam().calls);
    // Placement never changes whether the overlay shows.
    EXPECT_FALSE(p.desktop.window.visible);
}

INSTANTIATE_TEST_SUITE_P(Names, PreferredMonitor,
                         ::testing::Values(MonitorCase{"HDMI-1", {"move_to(800,0)", "maximize"}},
                                           // The first of two monitors with the same name wins.
                                           MonitorCase{"DP-2", {"move_to(2720,0)", "maximize"}},
                                           // Empty, other letter case and unknown names leave the
                                           // window alone; a monitor without a name never matches.
                                           MonitorCase{"", {}}, MonitorCase{"hdmi-1", {}},
                                           MonitorCase{"HDMI-", {}}, MonitorCase{"VGA-1", {}}));

// Two different failures: without a list there is no target, so nothing is requested; with a
// target, a failed move does not cancel the maximize. The second platform relies on the fake's
// default list, where HDMI-1 lies at 0,0.
TEST(PreferredMonitor, StaysPutWhenMonitorsCannotBeListedAndMaximizesAfterAFailedMove) {
    fake::Platform p;
    p.desktop.failing.insert("monitors");
    overlay::set_preferred_monitor(p.desktop, "HDMI-1");
    EXPECT_TRUE(p.desktop.window.calls.empty());

    fake::Platform q;
    q.desktop.window.failing.insert("move_to");
    overlay::set_preferred_monitor(q.desktop, "HDMI-1");
    EXPECT_EQ(q.desktop.window.calls, (Calls{"move_to(0,0)", "maximize"}));
}

}  // namespace
}  // namespace kestro

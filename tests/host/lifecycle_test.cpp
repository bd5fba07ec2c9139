/*
 * Drives the host through setup, tray clicks, shortcut presses, hiding and quitting, with a fake
 * platform in place of the desktop. Input enters through the host's callbacks, the tray's menu
 * handler or commands called as the page would call them. The effects are read back from the fake:
 * window state, events sent to the page, and recorded exits. Time moves only when a test advances
 * the fake engine, so waits can be checked to the millisecond without sleeping.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "call_command.hpp"
#include "fake_platform.hpp"
#include "lib/host.hpp"

namespace kestro {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class Lifecycle : public ::testing::Test {
  protected:
    // Declared before host, which is built from its services; members are destroyed in reverse, so
    // the platform also outlives the host.
    fake::Platform platform;
    Host host{platform.services(),
              std::filesystem::path(::testing::TempDir()) / "kestro-lifecycle"};
    std::vector<std::string> reports;

    // Called by hand rather than through GoogleTest's SetUp, because some tests must first make
    // the platform fail and others drive the host without any setup.
    Status set_up() {
        return host.setup([this](const std::string& line) { reports.push_back(line); });
    }
    // Valid only after a setup that built the tray; there is no definition to return before that.
    const platform::TrayDefinition& tray() { return platform.tray.built.value(); }
};

TEST_F(Lifecycle, SetupRegistersTheDefaultShortcutThenBuildsTheTray) {
    ASSERT_TRUE(set_up().ok());
    EXPECT_EQ(platform.shortcuts.registered, "CommandOrControl+Shift+K");
    ASSERT_TRUE(platform.tray.built);
    EXPECT_EQ(tray().tooltip, "Kestro \u2013 toggle with your shortcut");
    // Gathering id and text in order lets one comparison cover the wording, the ids and the
    // sequence of the menu.
    std::vector<std::pair<std::string, std::string>> menu;
    for (const auto& item : tray().menu) menu.emplace_back(item.id, item.text);
    EXPECT_EQ(
        menu,
        (std::vector<std::pair<std::string, std::string>>{
            {"show", "Show / Hide"}, {"check_update", "Check for Updates"}, {"quit", "Quit"}}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(Lifecycle, ATakenDefaultShortcutIsReportedAndTheTrayStillWorks) {
    // Set before set_up, since the default shortcut is registered during setup.
    platform.shortcuts.taken = {"CommandOrControl+Shift+K"};
    ASSERT_TRUE(set_up().ok());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("CommandOrControl+Shift+K is taken"), std::string::npos);
    tray().on_menu("show");
    EXPECT_TRUE(platform.desktop.window.visible);
}

TEST_F(Lifecycle, ATrayThatCannotBeBuiltFailsTheSetup) {
    platform.tray.failing = {"build"};
    const auto set = set_up();
    ASSERT_FALSE(set.ok());
    // The text joins the host's own description of the step with the cause given by the platform.
    EXPECT_EQ(set.error(), "could not build the tray icon: build failed");
}

TEST_F(Lifecycle, TrayMenuActsOnExactIdsOnly) {
    ASSERT_TRUE(set_up().ok());
    auto& window = platform.desktop.window;
    // Wrong case, an empty id and a trailing space must all miss, so ids are compared exactly and
    // not trimmed.
    for (const char* unknown : {"Show", "QUIT", "", "show "}) tray().on_menu(unknown);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(platform.page.events.empty());

    // Two clicks give two events: requests are not merged, and the window stays hidden.
    tray().on_menu("check_update");
    tray().on_menu("check_update");
    EXPECT_EQ(platform.page.names(),
              (std::vector<std::string>{"check-for-update", "check-for-update"}));
    EXPECT_FALSE(window.visible);

    // "Show / Hide", and a click on the icon which stands for it, are a press of the shortcut.
    EXPECT_EQ(tray().click_item, "show");
    tray().on_menu("show");
    EXPECT_TRUE(window.visible && window.focused);
    tray().on_menu(tray().click_item);
    // The window is visible by now, so the second press asks the page to hide instead of hiding it
    // directly. Only the last event is checked because earlier ones are still in the list.
    EXPECT_EQ(platform.page.names().back(), "request-hide");
}

TEST_F(Lifecycle, QuitEndsWithCodeZeroOnceThePageHasSaved) {
    ASSERT_TRUE(set_up().ok());
    tray().on_menu("quit");
    EXPECT_EQ(platform.page.names(), std::vector<std::string>{"flush-save"});
    EXPECT_TRUE(platform.page.events[0].second.is_null());
    // Quit has only asked the page to save; the exit waits for its answer or for the time limit.
    EXPECT_TRUE(platform.engine.exits.empty());
    // A second Quit while waiting changes nothing.
    tray().on_menu("quit");
    EXPECT_EQ(platform.page.names().size(), 1u);
    EXPECT_EQ(fake::call_command(host.commands(), "app|flushed").value, json(nullptr));
    EXPECT_EQ(platform.engine.exits, std::vector<int>{0});
    // Neither a repeated answer nor a timer left from the wait may add a second exit.
    fake::call_command(host.commands(), "app|flushed");
    platform.engine.advance(5s);
    EXPECT_EQ(platform.engine.exits, std::vector<int>{0});
}

TEST_F(Lifecycle, ThePageThatNeverAnswersDelaysTheEndByTheBoundedWaitOnly) {
    host.on_close_request();
    // Stopping one millisecond short and then adding it pins the exit to exactly kFlushWait.
    platform.engine.advance(kFlushWait - 1ms);
    EXPECT_TRUE(platform.engine.exits.empty());
    platform.engine.advance(1ms);
    EXPECT_EQ(platform.engine.exits, std::vector<int>{0});
    EXPECT_EQ(platform.engine.restarts, 0);
}

TEST_F(Lifecycle, APageThatSaysItIsSavingIsWaitedForUpToTheLongBound) {
    host.on_close_request();
    platform.engine.advance(500ms);
    EXPECT_EQ(fake::call_command(host.commands(), "app|saving").value, json(nullptr));
    // The long wait counts from the page's answer, not from the close request: the exit comes 500
    // ms plus kSavingWait after the request.
    platform.engine.advance(kSavingWait - 1ms);
    EXPECT_TRUE(platform.engine.exits.empty());
    platform.engine.advance(1ms);
    EXPECT_EQ(platform.engine.exits, std::vector<int>{0});
}

TEST_F(Lifecycle, ASavingPageThatFinishesEndsTheProgramThen) {
    host.on_close_request();
    fake::call_command(host.commands(), "app|saving");
    // Five seconds without an exit shows that the answer replaced the short wait with the long
    // one.
    platform.engine.advance(5s);
    EXPECT_TRUE(platform.engine.exits.empty());
    fake::call_command(host.commands(), "app|flushed");
    // The exit follows the answer at once, with no further advance of the clock.
    EXPECT_EQ(platform.engine.exits, std::vector<int>{0});
    platform.engine.advance(10s);
    EXPECT_EQ(platform.engine.exits, std::vector<int>{0});
}

TEST_F(Lifecycle, AnAnswerWithoutAnExitPendingDoesNothing) {
    // The command still succeeds with null, but it must neither exit nor start a timer.
    EXPECT_EQ(fake::call_command(host.commands(), "app|flushed").value, json(nullptr));
    platform.engine.advance(5s);
    EXPECT_TRUE(platform.engine.exits.empty());
    EXPECT_EQ(platform.engine.pending_timers(), 0u);
}

TEST_F(Lifecycle, ShortcutPressesToggleAndReleasesDoNot) {
    host.on_shortcut(false);
    EXPECT_TRUE(platform.desktop.window.calls.empty());
    host.on_shortcut(true);
    EXPECT_TRUE(platform.desktop.window.visible);
    // Starting the program again counts as a press; with the window already visible, it turns into
    // a request to hide.
    host.on_second_instance();
    EXPECT_EQ(platform.page.names(), (std::vector<std::string>{"window-shown", "request-hide"}));
}

TEST_F(Lifecycle, AHideRequestThePageLeavesUnansweredHidesTheWindowFromTheHost) {
    auto& window = platform.desktop.window;
    host.on_shortcut(true);
    ASSERT_TRUE(window.visible);
    host.on_shortcut(true);
    EXPECT_EQ(platform.page.names(), (std::vector<std::string>{"window-shown", "request-hide"}));
    platform.engine.advance(kHideFallbackWait - 1ms);
    EXPECT_TRUE(window.visible) << "the page has its time to play the exit";
    platform.engine.advance(1ms);
    EXPECT_FALSE(window.visible);
    // Once the fallback has hidden the window, nothing may stay scheduled that could act on it
    // later.
    EXPECT_EQ(platform.engine.pending_timers(), 0u);
}

TEST_F(Lifecycle, TheHostLeavesAWindowAloneThatWasHiddenOrShownSinceItsRequest) {
    auto& window = platform.desktop.window;
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    const std::vector<Case> cases = {
        // The page hides as usual, then a press shows the overlay again before the wait is over.
        {"hidden and shown again",
         [&] {
             // The steps use 750 ms of the wait, so the timer of the first request would still be
             // due after the window is shown again.
             platform.engine.advance(350ms);
             fake::call_command(host.commands(), "cmd_hide_window");
             platform.engine.advance(400ms);
             host.on_shortcut(true);
         }},
        {"shown by the page", [&] { fake::call_command(host.commands(), "cmd_show_window"); }},
    };
    // Each round ends by hiding the window, so that the first press of the next round shows it
    // again.
    for (const auto& c : cases) {
        host.on_shortcut(true);
        ASSERT_TRUE(window.visible) << c.name;
        host.on_shortcut(true);
        c.meanwhile();
        // A full wait from here passes the old deadline however much time the case has already
        // used.
        platform.engine.advance(kHideFallbackWait);
        EXPECT_TRUE(window.visible) << c.name;
        (void)window.hide();
    }
}

}  // namespace
}  // namespace kestro

/*
 * Calls the host's commands by name, as JSON, on a real `Host` whose platform services are fakes,
 * and checks the answers together with what reached the window, the shortcut service, the page and
 * the engine. State carries over between the calls of one test, so their order matters:
 * `host.setup` has to run before a default shortcut is registered, and a suspend or change acts on
 * what earlier calls left. Timed behaviour is driven by advancing the fake engine, so no test
 * waits in real time.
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

// `platform` must stay declared before `host`: members are built in declaration order and
// destroyed in reverse, and the host is constructed from the platform's services.
class WindowCommands : public ::testing::Test {
  protected:
    fake::Platform platform;
    Host host{platform.services(),
              std::filesystem::path(::testing::TempDir()) / "kestro-window-commands"};

    // Looks the command up in the host's own table. The answer carries a value, an error text and
    // whether a reply was given at all; commands without arguments get an empty object.
    fake::Answer call(std::string_view name, const json& args = json::object()) {
        return fake::call_command(host.commands(), name, args);
    }
};

struct WindowCommand {
    const char* name;
    json args;
};

// The order matters, because the combined window record in the test below follows it from the show
// to the monitor move.
const std::vector<WindowCommand> kWindowCommands{
    {"cmd_show_window", json::object()},
    {"cmd_hide_window", json::object()},
    {"cmd_set_auto_dismiss", {{"enabled", false}}},
    {"cmd_set_preferred_monitor", {{"name", "HDMI-1"}}},
};

// A failing window step is not an error for the page: each command still answers null. The
// window's record adds up to 4 + 1 + 2 + 2 = 9 calls, which are from the first round alone, as the
// round without a window adds none.
TEST_F(WindowCommands, SucceedWhenEveryWindowStepFailsOrThereIsNoWindow) {
    platform.desktop.window.failing = {"show",       "hide",
                                       "unminimize", "maximize",
                                       "focus",      "set_always_on_top",
                                       "move_to",    "set_skip_taskbar"};
    for (bool window_exists : {true, false}) {
        platform.desktop.has_window = window_exists;
        for (const auto& command : kWindowCommands) {
            const auto answer = call(command.name, command.args);
            EXPECT_EQ(answer.value, json(nullptr)) << command.name << " " << answer.error;
        }
    }
    // With a window every step was still requested: the show's four, the hide, both auto-dismiss
    // changes, the move and the maximize after it.
    EXPECT_EQ(platform.desktop.window.calls,
              (std::vector<std::string>{"unminimize", "show", "maximize", "focus", "hide",
                                        "set_always_on_top(false)", "set_skip_taskbar(false)",
                                        "move_to(0,0)", "maximize"}));
}

// The hide command acts on the host's window directly, so the page gets no "request-hide" or other
// event back.
TEST_F(WindowCommands, HideLeavesAHiddenOverlayAsItIs) {
    EXPECT_EQ(call("cmd_hide_window").value, json(nullptr));
    EXPECT_FALSE(platform.desktop.window.visible);
    EXPECT_TRUE(platform.page.events.empty());
}

// Follows one flag through command, window and toggle. With auto-dismiss off, the first toggle of
// a visible but unfocused window brings it forward, which gives it the focus, so the second one
// asks for hiding.
TEST_F(WindowCommands, AutoDismissOffTakesEffectForTheNextToggle) {
    auto& window = platform.desktop.window;
    window.visible = true;
    ASSERT_EQ(call("cmd_set_auto_dismiss", {{"enabled", false}}).value, json(nullptr));
    EXPECT_FALSE(window.always_on_top);
    EXPECT_FALSE(window.skip_taskbar);
    host.toggle();  // visible, not focused: to the front
    EXPECT_TRUE(window.focused);
    EXPECT_EQ(platform.page.names(), std::vector<std::string>{"window-shown"});
    host.toggle();  // now focused: the page is asked to hide
    EXPECT_EQ(platform.page.names(), (std::vector<std::string>{"window-shown", "request-hide"}));

    ASSERT_EQ(call("cmd_set_auto_dismiss", {{"enabled", true}}).value, json(nullptr));
    EXPECT_TRUE(window.always_on_top);
    EXPECT_TRUE(window.skip_taskbar);
}

// The answer holds name, width and height but not the position, and the list is not sorted by it.
// A monitor without a name is still listed.
TEST_F(WindowCommands, MonitorsKeepTheSystemsOrderAndFallBackToAnEmptyList) {
    platform.desktop.monitor_list = {{"DP-2", 1920, 0, 2560, 1440}, {"", 0, 0, 1920, 1080}};
    EXPECT_EQ(call("cmd_get_monitors").value,
              json::parse(R"([{"name":"DP-2","width":2560,"height":1440},
                              {"name":"","width":1920,"height":1080}])"));
    platform.desktop.failing = {"monitors"};
    EXPECT_EQ(call("cmd_get_monitors").value, json::array());
    platform.desktop.failing.clear();
    // A name the page could not receive makes the list one that could not be read.
    platform.desktop.monitor_list = {{"DP-2", 0, 0, 1920, 1080}, {"HDMI-\xff", 0, 0, 800, 600}};
    // The byte 0xFF cannot occur in UTF-8, so that name has no JSON form. The valid DP-2 is
    // dropped with it: the answer is an empty list, not a shortened one.
    EXPECT_EQ(call("cmd_get_monitors").value, json::array());
    platform.desktop.failing.clear();
    platform.desktop.has_window = false;
    EXPECT_EQ(call("cmd_get_monitors").value, json::array());
}

// A change first lets go of the current shortcut, so a refusal has to be followed by registering
// the old one again, or the user would be left with none.
TEST_F(WindowCommands, AFailedShortcutChangeKeepsTheOldShortcut) {
    auto& shortcuts = platform.shortcuts;
    ASSERT_TRUE(host.setup([](const std::string&) {}).ok());
    ASSERT_EQ(shortcuts.registered, "CommandOrControl+Shift+K");

    shortcuts.taken = {"Alt+F4"};
    // The service's own text reaches the page unchanged as the error.
    EXPECT_EQ(call("change_shortcut", {{"newShortcut", "Alt+F4"}}).error, "Alt+F4 is taken");
    EXPECT_EQ(shortcuts.registered, "CommandOrControl+Shift+K");

    // The same combination again is unregistered and registered anew.
    shortcuts.calls.clear();
    // Skipping an unchanged combination would leave this record empty; the test demands a full
    // round instead.
    EXPECT_EQ(call("change_shortcut", {{"newShortcut", "CommandOrControl+Shift+K"}}).value,
              json(nullptr));
    EXPECT_EQ(shortcuts.calls,
              (std::vector<std::string>{"unregister_all", "register CommandOrControl+Shift+K"}));

    // Moves the current shortcut on, so the failure that follows must fall back to Alt+K, the last
    // one that succeeded, and not to the default from setup.
    EXPECT_EQ(call("change_shortcut", {{"newShortcut", "Alt+K"}}).value, json(nullptr));
    shortcuts.taken = {"Alt+J"};
    EXPECT_FALSE(call("change_shortcut", {{"newShortcut", "Alt+J"}}).error.empty());
    EXPECT_EQ(shortcuts.registered, "Alt+K");
}

TEST_F(WindowCommands, ASuspendedShortcutIsLetGoUntilResumedChangedOrTheOverlayHides) {
    auto& shortcuts = platform.shortcuts;
    ASSERT_TRUE(host.setup([](const std::string&) {}).ok());
    const auto suspend = [&](bool suspended) {
        return call("cmd_suspend_shortcut", {{"suspended", suspended}}).value;
    };
    // `ends` is the action that finishes the suspension, and `registered` the shortcut that must
    // be held right after it.
    struct Case {
        const char* name;
        std::function<void()> ends;
        const char* registered;
    };
    const std::vector<Case> cases = {
        {"resumed", [&] { EXPECT_EQ(suspend(false), json(nullptr)); }, "CommandOrControl+Shift+K"},
        {"the page hides", [&] { call("cmd_hide_window"); }, "CommandOrControl+Shift+K"},
        {"changed",
         [&] {
             call("change_shortcut", {{"newShortcut", "Alt+K"}});
         },
         "Alt+K"},
    };
    // Each round begins by setting the default again, so that its result does not depend on the
    // shortcut the round before left behind.
    for (const auto& c : cases) {
        (void)call("change_shortcut", {{"newShortcut", "CommandOrControl+Shift+K"}});
        EXPECT_EQ(suspend(true), json(nullptr)) << c.name;
        // Suspending twice is deliberate: suspensions are not counted, so the single `ends` action
        // has to be enough to undo both.
        EXPECT_EQ(suspend(true), json(nullptr)) << c.name;
        EXPECT_EQ(shortcuts.registered, "") << c.name;
        c.ends();
        EXPECT_EQ(shortcuts.registered, c.registered) << c.name;
        // Once resumed, a second resume takes nothing again.
        shortcuts.calls.clear();
        // Resuming without a suspension succeeds but must not call the service at all.
        EXPECT_EQ(suspend(false), json(nullptr)) << c.name;
        EXPECT_TRUE(shortcuts.calls.empty()) << c.name;
    }
}

// The first "show" from the tray makes the window visible and focused, so the second one turns
// into a hide request. With no answer from the page, the host hides the window itself once the
// wait is over, and that path must also end the suspension.
TEST_F(WindowCommands, TheHostsOwnHideOfADeadPageTakesASuspendedShortcutBack) {
    ASSERT_TRUE(host.setup([](const std::string&) {}).ok());
    host.on_tray_menu("show");
    (void)call("cmd_suspend_shortcut", {{"suspended", true}});
    host.on_tray_menu("show");  // hides: the page never answers
    platform.engine.advance(kHideFallbackWait);
    EXPECT_FALSE(platform.desktop.window.visible);
    EXPECT_EQ(platform.shortcuts.registered, "CommandOrControl+Shift+K");
}

// Setup is not run, so there is no earlier shortcut to go back to, and nothing is registered
// afterwards. The two halves fail at different steps: first at letting go, then at registering.
TEST_F(WindowCommands, AShortcutServiceThatFailsAltogetherIsReported) {
    platform.shortcuts.failing = {"unregister_all"};
    EXPECT_EQ(call("change_shortcut", {{"newShortcut", "Alt+K"}}).error, "unregister_all failed");
    platform.shortcuts.failing = {"register"};
    EXPECT_EQ(call("change_shortcut", {{"newShortcut", "Alt+K"}}).error, "register failed");
    EXPECT_EQ(platform.shortcuts.registered, "");
}

// The service has a trigger text throughout, yet the answer is empty before setup. It is empty
// again after the failed change, because the old shortcut could not be registered again either.
TEST_F(WindowCommands, TheDesktopsTriggerIsToldOnlyWhileAShortcutIsRegistered) {
    platform.shortcuts.trigger = "Ctrl+Alt+Y";
    EXPECT_EQ(call("cmd_get_shortcut_trigger").value, json(""));
    ASSERT_TRUE(host.setup([](const std::string&) {}).ok());
    EXPECT_EQ(call("cmd_get_shortcut_trigger").value, json("Ctrl+Alt+Y"));
    platform.shortcuts.failing = {"register"};
    (void)call("change_shortcut", {{"newShortcut", "Alt+K"}});
    EXPECT_EQ(call("cmd_get_shortcut_trigger").value, json(""));
}

TEST_F(WindowCommands, RestartWaitsForThePageToSaveAndNeverReplies) {
    // The page is first asked to save. The engine may not restart until "app|flushed" arrives, and
    // the restart command itself stays unanswered.
    const auto answer = call("cmd_restart");
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(platform.page.names(), std::vector<std::string>{"flush-save"});
    EXPECT_EQ(platform.engine.restarts, 0);
    EXPECT_EQ(call("app|flushed").value, json(nullptr));
    EXPECT_EQ(platform.engine.restarts, 1);
    // The wait's timer finds nothing left to do.
    platform.engine.advance(kFlushWait);
    // A timer that still acted after the page's answer would raise this to 2.
    EXPECT_EQ(platform.engine.restarts, 1);
    EXPECT_TRUE(platform.engine.exits.empty());
}

}  // namespace
}  // namespace kestro

/*
 * Carries out window operations through the platform layer and tells the page of a show or asks it
 * to hide. A toggle picks between the two from the window's visibility, its focus and the caller's
 * `AutoDismissState`, which `set_auto_dismiss` writes. Failed window requests and queries are
 * logged, and none of them reaches the caller.
 */
#include "lib/overlay/overlay.hpp"

#include <string>

#include "generated/protocol_table.hpp"
#include "lib/config.hpp"
#include "lib/log.hpp"

namespace kestro::overlay {

namespace {

platform::Window* overlay_window(platform::Desktop& desktop) {
    return desktop.find_window(config::kWindow.label);
}

// A window request that failed is logged and the next one still tried: each has its own chance.
void attempt(const Status& done, std::string_view request) {
    if (!done) log::warn("overlay", std::string(request) + " failed: " + done.error());
}

}  // namespace

void show_overlay(platform::Desktop& desktop, platform::PageChannel& page) {
    auto* window = overlay_window(desktop);
    if (!window) return;
    attempt(window->unminimize(), "unminimize");
    attempt(window->show(), "show");
    attempt(window->maximize(), "maximize");
    // A window must be on screen before it can take the focus, so this request comes last.
    attempt(window->focus(), "focus");
    // The focus change reaches the page later: its fade-out timer could hide this show first.
    page.emit(protocol::event::kWindowShown, nullptr);
}

bool toggle_overlay(platform::Desktop& desktop, const AutoDismissState& auto_dismiss,
                    platform::PageChannel& page) {
    auto* window = overlay_window(desktop);
    if (!window) return false;
    const auto visible = window->is_visible();
    if (!visible.ok()) log::warn("overlay", "visibility unknown, showing: " + visible.error());
    // Unknown counts as hidden: showing a window that is already up costs little, while a hide
    // request would leave a hidden one out of reach.
    if (!visible.ok() || !visible.value()) {
        show_overlay(desktop, page);
        return false;
    }
    // With auto-dismiss on, the focus is not queried and a visible window is asked to hide
    // wherever the focus is.
    const auto focused = auto_dismiss.get() ? Result<bool>(true) : window->has_focus();
    if (!focused.ok()) log::warn("overlay", "focus unknown, hiding: " + focused.error());
    // An unknown focus leads to a hide request, so a query that keeps failing cannot stop the
    // toggle from hiding.
    if (!focused.ok() || focused.value()) {
        page.emit(protocol::event::kRequestHide, nullptr);
        // The window is still visible at this point; the page has only been asked.
        return true;
    }
    show_overlay(desktop, page);
    return false;
}

void hide_overlay(platform::Desktop& desktop) {
    if (auto* window = overlay_window(desktop)) attempt(window->hide(), "hide");
}

void set_auto_dismiss(platform::Desktop& desktop, AutoDismissState& auto_dismiss, bool enabled) {
    // The flag is set even without a window, so later toggles follow it.
    auto_dismiss.set(enabled);
    auto* window = overlay_window(desktop);
    if (!window) return;
    attempt(window->set_always_on_top(enabled), "keep above");
    attempt(window->set_skip_taskbar(enabled), "skip taskbar");
}

void set_preferred_monitor(platform::Desktop& desktop, std::string_view name) {
    if (name.empty()) return;
    auto* window = overlay_window(desktop);
    if (!window) return;
    const auto monitors = desktop.monitors();
    if (!monitors.ok()) {
        log::warn("overlay", "the monitors could not be listed: " + monitors.error());
        return;
    }
    for (const auto& monitor : monitors.value()) {
        if (!monitor.name.empty() && monitor.name == name) {
            // Moved first, so that maximizing fills the chosen monitor and not the previous one. A
            // name that matches no monitor leaves the window where it is.
            attempt(window->move_to(monitor.x, monitor.y), "move");
            attempt(window->maximize(), "maximize");
            return;
        }
    }
}

}  // namespace kestro::overlay

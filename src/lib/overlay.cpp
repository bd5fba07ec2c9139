/*
 * Shows, hides, toggles and places the overlay window, which each call finds anew by its
 * configured label. A toggle shows the window directly, but hides it only by emitting a request to
 * the page; `hide_overlay` acts on the window itself. The flag behind that choice lives in the
 * caller's `AutoDismissState`: `set_auto_dismiss` writes it and later toggles read it.
 */
#include "overlay.hpp"

#include "config.hpp"
#include "generated/protocol_table.hpp"

namespace kestro::overlay {

namespace {

platform::Window* overlay_window(platform::Desktop& desktop) {
    return desktop.find_window(config::kWindow.label);
}

}  // namespace

void show_overlay(platform::Desktop& desktop) {
    auto* window = overlay_window(desktop);
    if (!window) return;
    // Failures are ignored one by one: each later step still has a chance to work.
    (void)window->unminimize();
    (void)window->show();
    (void)window->maximize();
    (void)window->focus();
}

bool toggle_overlay(platform::Desktop& desktop, const AutoDismissState& auto_dismiss,
                    platform::PageChannel& page) {
    auto* window = overlay_window(desktop);
    if (!window) return false;
    const auto visible = window->is_visible();
    // A failed visibility query counts as hidden, so the toggle still ends in a show.
    if (!visible.ok() || !visible.value()) {
        show_overlay(desktop);
        return false;
    }
    const auto focused = auto_dismiss.get() ? Result<bool>(true) : window->has_focus();
    // With auto-dismiss on, `focused` is true without a query. With it off, a visible window that
    // lacks the focus skips this branch and is brought forward instead.
    if (!focused.ok() || focused.value()) {
        page.emit(protocol::event::kRequestHide, nullptr);
        return true;
    }
    show_overlay(desktop);
    return false;
}

void hide_overlay(platform::Desktop& desktop) {
    if (auto* window = overlay_window(desktop)) (void)window->hide();
}

void set_auto_dismiss(platform::Desktop& desktop, AutoDismissState& auto_dismiss, bool enabled) {
    // Stored before the lookup, so the setting holds even when there is no window.
    auto_dismiss.set(enabled);
    auto* window = overlay_window(desktop);
    if (!window) return;
    (void)window->set_always_on_top(enabled);
    (void)window->set_skip_taskbar(enabled);
}

void set_preferred_monitor(platform::Desktop& desktop, std::string_view name) {
    if (name.empty()) return;
    auto* window = overlay_window(desktop);
    if (!window) return;
    const auto monitors = desktop.monitors();
    if (!monitors.ok()) return;
    for (const auto& monitor : monitors.value()) {
        if (!monitor.name.empty() && monitor.name == name) {
            (void)window->move_to(monitor.x, monitor.y);
            (void)window->maximize();
            return;
        }
    }
}

}  // namespace kestro::overlay

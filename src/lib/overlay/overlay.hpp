#pragma once
// overlay/: toggle, focus walk, auto-dismiss, hide fallback, shortcut texts and grabs.

// Showing, toggling and placing the overlay window. Every window step is attempted even when an
// earlier one failed; a missing window makes each operation do nothing.
#include <string_view>

#include "lib/overlay/auto_dismiss.hpp"
#include "platform/platform.hpp"

namespace kestro::overlay {

void show_overlay(platform::Desktop& desktop, platform::PageChannel& page);
// Returns true when it asked the page to hide the overlay.
bool toggle_overlay(platform::Desktop& desktop, const AutoDismissState& auto_dismiss,
                    platform::PageChannel& page);
void hide_overlay(platform::Desktop& desktop);
void set_auto_dismiss(platform::Desktop& desktop, AutoDismissState& auto_dismiss, bool enabled);
void set_preferred_monitor(platform::Desktop& desktop, std::string_view name);

}  // namespace kestro::overlay

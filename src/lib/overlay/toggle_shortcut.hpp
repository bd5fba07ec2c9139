#pragma once
// The one global shortcut that toggles the overlay.
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace kestro {

class ToggleShortcut {
  public:
    explicit ToggleShortcut(platform::GlobalShortcuts& service) : service_(service) {}

    // Replaces the registered combination. When the new one cannot be registered, the previous
    // one is registered again, so a typo or a taken combination never leaves the user without a
    // shortcut; the error is still the reply.
    // A change while suspended ends the suspension.
    Status change(std::string_view accelerator);

    // While the page records a new combination, the current one is let go so that its keys reach
    // the page instead of toggling the overlay; resuming takes it again.
    Status suspend(bool suspended);

    // The key the desktop bound instead of the registered combination, in its own words; empty
    // when it is that combination, or none is registered.
    std::string desktop_trigger() { return current_.empty() ? "" : service_.desktop_trigger(); }

  private:
    platform::GlobalShortcuts& service_;
    std::string current_;  // empty when none is registered
    bool suspended_ = false;
};

}  // namespace kestro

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
    Status change(std::string_view accelerator);

  private:
    platform::GlobalShortcuts& service_;
    std::string current_;  // empty when none is registered
};

}  // namespace kestro

#pragma once
// Global shortcuts as key grabs on the X server's root window.
#include <gdk/gdk.h>

#include <functional>

#include "platform/platform.hpp"

namespace kestro::gtk {

class Shortcuts : public platform::GlobalShortcuts {
  public:
    explicit Shortcuts(std::function<void(bool pressed)> on_change);
    ~Shortcuts() override;
    Status register_shortcut(std::string_view accelerator) override;
    Status unregister_all() override;
    // The X server binds exactly the key asked for.
    std::string desktop_trigger() override { return {}; }

  private:
    static GdkFilterReturn on_event(GdkXEvent* event, GdkEvent*, gpointer self);
    std::function<void(bool)> on_change_;
    GdkWindow* root_ = nullptr;
    // The grabbed key and its modifiers as the X server reports them; keycode 0 when none.
    unsigned keycode_ = 0;
    unsigned modifiers_ = 0;
    // Between the grabbed key's press and its release.
    bool held_ = false;
};

}  // namespace kestro::gtk

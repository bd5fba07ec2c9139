#pragma once
// The global shortcut through the desktop's GlobalShortcuts portal, as Wayland desktops offer it:
// there, an X key grab only fires while an X11 window has the focus.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace kestro::gtk {

class PortalShortcuts : public platform::GlobalShortcuts {
  public:
    // The portal on the session bus, or nullptr when it has no GlobalShortcuts.
    static std::unique_ptr<PortalShortcuts> connect(std::function<void(bool pressed)> on_change);
    ~PortalShortcuts() override;
    Status register_shortcut(std::string_view accelerator) override;
    Status unregister_all() override;
    std::string desktop_trigger() override { return trigger_; }

  private:
    PortalShortcuts(GDBusConnection* bus, std::function<void(bool)> on_change);
    static void on_signal(GDBusConnection*, const char* sender, const char* path,
                          const char* interface, const char* signal, GVariant* parameters,
                          gpointer self);
    Result<std::string> create_session();
    void close_session();
    // Binds the shortcut again after the desktop lost it.
    void bind_again(std::string_view why);
    GDBusConnection* bus_;
    std::function<void(bool)> on_change_;
    guint subscription_ = 0;
    guint closed_subscription_ = 0;
    guint watch_ = 0;
    std::string session_;      // the session's object path; empty when none is open
    std::string accelerator_;  // the bound one; empty when none is wanted
    std::string trigger_;      // as desktop_trigger() gives it
    bool portal_gone_ = false;
    unsigned requests_ = 0;
};

}  // namespace kestro::gtk

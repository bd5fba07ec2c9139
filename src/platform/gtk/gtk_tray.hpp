#pragma once
// The tray icon as a StatusNotifierItem (falls back to an XEmbed icon without a watcher).
#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace kestro::gtk {

class Tray : public platform::Tray {
  public:
    ~Tray() override;
    Status build(platform::TrayDefinition definition) override;

  private:
    platform::TrayDefinition definition_;
    GObject* indicator_ = nullptr;
};

}  // namespace kestro::gtk

#pragma once
// The tray icon: a StatusNotifierItem while the desktop has a StatusNotifierWatcher, otherwise a
// legacy embedded (XEmbed) icon. Both offer the same menu, and the icon's own click chooses the
// definition's click item.
#include <gtk/gtk.h>

#include <memory>

#include "gtk_status_notifier.hpp"
#include "platform/platform.hpp"

namespace kestro::gtk {

class Tray : public platform::Tray {
  public:
    Tray() = default;
    ~Tray() override;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;
    Status build(platform::TrayDefinition definition) override;

  private:
    void build_menu();
    void choose(const std::string& id);
    void popup_menu(GtkStatusIcon* at, guint button, guint32 time);
    void show_legacy_icon(bool shown);

    platform::TrayDefinition definition_;
    GtkWidget* menu_ = nullptr;
    GdkPixbuf* image_ = nullptr;
    GtkStatusIcon* legacy_icon_ = nullptr;
    std::unique_ptr<StatusNotifier> notifier_;
};

}  // namespace kestro::gtk

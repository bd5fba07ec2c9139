#include "gtk_tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "gtk_icon.hpp"

namespace kestro::gtk {

Tray::~Tray() {
    if (indicator_) g_object_unref(indicator_);
}

Status Tray::build(platform::TrayDefinition definition) {
    definition_ = std::move(definition);
    auto* menu = gtk_menu_new();
    GtkWidget* click_target = nullptr;
    for (const auto& item : definition_.menu) {
        auto* entry = gtk_menu_item_new_with_label(item.text.c_str());
        g_object_set_data_full(G_OBJECT(entry), "kestro-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer self) {
                             auto* tray = static_cast<Tray*>(self);
                             const auto* id = static_cast<const char*>(
                                 g_object_get_data(G_OBJECT(chosen), "kestro-id"));
                             if (tray->definition_.on_menu && id) tray->definition_.on_menu(id);
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        if (item.id == definition_.click_item) click_target = entry;
    }
    gtk_widget_show_all(menu);

    // Without a folder for the image the icon is made without one; the desktop shows its own.
    const auto folder = icon_folder();
    auto* indicator =
        app_indicator_new_with_path(kIconName, kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                    folder ? folder.value().c_str() : nullptr);
    if (!indicator) return fail("the tray icon could not be created");
    // The indicator protocol has no tooltip of its own; desktops show the title on hover.
    app_indicator_set_title(indicator, definition_.tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // Indicator hosts open the menu on a left click; the icon's own click is the secondary
    // (middle) one, delivered to an item of the menu.
    if (click_target) app_indicator_set_secondary_activate_target(indicator, click_target);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = G_OBJECT(indicator);
    return ok();
}

}  // namespace kestro::gtk

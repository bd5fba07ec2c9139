#include "gtk_tray.hpp"

#include <string>
#include <utility>

#include "gtk_icon.hpp"
#include "lib/desktop/tray_pixmap.hpp"
#include "lib/log.hpp"

// The embedded icon is the one way to reach trays that predate the bus protocol; GTK marks it
// deprecated but keeps it working on X11.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace kestro::gtk {

namespace {

constexpr const char* kLogTarget = "tray";

// The first image of the program's default window icon, or nullptr when it has none.
GdkPixbuf* default_window_icon() {
    GList* icons = gtk_window_get_default_icon_list();
    GdkPixbuf* first = icons ? GDK_PIXBUF(g_object_ref(icons->data)) : nullptr;
    g_list_free(icons);
    return first;
}

// Panels draw the item at 16 to 48 px: each size scaled here with a proper filter looks sharper
// than one large image that the panel shrinks.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48, 128};

// The name of the icon installed in the desktop's theme, so the panel can pick its own size.
constexpr const char* kInstalledIconName = "com.kestro.app";

StatusNotifierImage notifier_image(GdkPixbuf* image) {
    StatusNotifierImage result;
    if (!image) return result;
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kInstalledIconName)) {
        result.icon_name = kInstalledIconName;
    } else if (auto folder = icon_folder()) {
        result.icon_name = kIconName;
        result.theme_path = folder.value();
    } else {
        log::warn(kLogTarget, "the tray icon's image is offered by pixels only: " + folder.error());
    }
    if (gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(image) != 8) {
        return result;
    }
    for (const int size : kPixmapSizes) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_HYPER);
        if (!scaled) continue;
        auto argb = tray::to_network_argb({gdk_pixbuf_read_pixels(scaled), size, size,
                                           gdk_pixbuf_get_rowstride(scaled),
                                           gdk_pixbuf_get_n_channels(scaled)});
        g_object_unref(scaled);
        if (!argb.empty()) result.pixmaps.push_back({size, std::move(argb)});
    }
    return result;
}

}  // namespace

Tray::~Tray() {
    notifier_.reset();
    if (legacy_icon_) g_object_unref(legacy_icon_);
    if (image_) g_object_unref(image_);
    if (menu_) gtk_widget_destroy(menu_);
}

Status Tray::build(platform::TrayDefinition definition) {
    definition_ = std::move(definition);
    build_menu();
    image_ = default_window_icon();
    auto notifier =
        StatusNotifier::start(definition_, notifier_image(image_),
                              {
                                  [this] { choose(definition_.click_item); },
                                  [this] { popup_menu(nullptr, 0, GDK_CURRENT_TIME); },
                                  // A desktop that shows the item needs no second icon.
                                  [this](bool registered) { show_legacy_icon(!registered); },
                              });
    if (notifier) {
        notifier_ = std::move(notifier.value());
    } else {
        log::warn(kLogTarget, "the tray icon cannot use the session bus: " + notifier.error());
        show_legacy_icon(true);
    }
    return ok();
}

void Tray::build_menu() {
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    for (const auto& item : definition_.menu) {
        auto* entry = gtk_menu_item_new_with_label(item.text.c_str());
        g_object_set_data_full(G_OBJECT(entry), "kestro-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer self) {
                             const auto* id = static_cast<const char*>(
                                 g_object_get_data(G_OBJECT(chosen), "kestro-id"));
                             if (id) static_cast<Tray*>(self)->choose(id);
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry);
    }
    gtk_widget_show_all(menu_);
}

void Tray::choose(const std::string& id) {
    if (definition_.on_menu) definition_.on_menu(id);
}

void Tray::popup_menu(GtkStatusIcon* at, guint button, guint32 time) {
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, at ? gtk_status_icon_position_menu : nullptr,
                   at, button, time);
}

void Tray::show_legacy_icon(bool shown) {
    if (shown && !legacy_icon_) {
        log::info(kLogTarget, "the tray icon falls back to an embedded (XEmbed) icon");
        legacy_icon_ = image_ ? gtk_status_icon_new_from_pixbuf(image_) : gtk_status_icon_new();
        gtk_status_icon_set_title(legacy_icon_, definition_.tooltip.c_str());
        gtk_status_icon_set_tooltip_text(legacy_icon_, definition_.tooltip.c_str());
        // A left click is the icon's own click; the right click opens the menu.
        g_signal_connect(legacy_icon_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                             auto* tray = static_cast<Tray*>(self);
                             tray->choose(tray->definition_.click_item);
                         }),
                         this);
        g_signal_connect(
            legacy_icon_, "popup-menu",
            G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer self) {
                static_cast<Tray*>(self)->popup_menu(icon, button, time);
            }),
            this);
    }
    if (legacy_icon_) gtk_status_icon_set_visible(legacy_icon_, shown);
}

}  // namespace kestro::gtk

G_GNUC_END_IGNORE_DEPRECATIONS

/*
 * Puts a tray item on the session bus in a fixed order: the item object is exported first, then
 * the menu, then a bus name is claimed, and only then is the watcher's name watched. That way a
 * desktop told of the item finds everything in place when it asks for it. From there the main loop
 * drives the code: a watcher that appears leads to a registration call, property reads are
 * answered from the image and the definition, and clicks go to the handlers or the definition's
 * menu callback. The callbacks carry a bare pointer to the item, so its destructor has to detach
 * them.
 */
#include "gtk_status_notifier.hpp"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "lib/log.hpp"

namespace kestro::gtk {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kLogTarget = "tray";

// GDBus checks incoming calls and property reads against this description before the callbacks see
// them. A property added here also needs a branch in property() that returns the same D-Bus type.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// Builds the array of (width, height, bytes) that the icon properties share. A null image gives an
// empty array that still has the right type, which a reader needs in place of a missing value. The
// result is a floating reference that whoever packs or returns it takes over.
GVariant* pixmaps(const StatusNotifierImage* image) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& pixmap : image ? image->pixmaps : std::vector<StatusNotifierPixmap>{}) {
        // The size goes in twice because the pixmaps are square: a size of 22 starts the entry
        // with 22, 22. The "@ay" takes a ready-made byte array, copied from the vector in one go.
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.size, pixmap.size,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(),
                                                        pixmap.argb.size(), 1));
    }
    return g_variant_builder_end(&builder);
}

// The well-known name the protocol asks for; the connection's own name when another holds it.
std::string claim_service_name(GDBusConnection* bus) {
    // The process id keeps two running programs apart: process 4242 asks for
    // org.kde.StatusNotifierItem-4242-1.
    const std::string wanted = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    // Without this flag the bus would put us in a queue for a taken name, and the watcher could be
    // given a name that leads to another process.
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", wanted.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    // Stays 0 when the call fails, so an error and a refused name both end in the fallback to the
    // unique name.
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    if (error) {
        log::warn(kLogTarget,
                  std::string("could not own the tray icon's bus name: ") + error->message);
        g_error_free(error);
    }
    if (result == kPrimaryOwner) return wanted;
    return g_dbus_connection_get_unique_name(bus);
}

}  // namespace

// All three handlers must be set, as they are called without a test for empty. The call to the bus
// daemon for the name blocks until it is answered or times out.
Result<std::unique_ptr<StatusNotifier>> StatusNotifier::start(
    const platform::TrayDefinition& definition, StatusNotifierImage image, Handlers handlers) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string message = std::string("no session bus: ") + error->message;
        g_error_free(error);
        return fail(message);
    }
    // The constructor is private, so std::make_unique cannot be used. The item takes over the bus
    // reference here, and from now on an early return releases everything through the destructor.
    std::unique_ptr<StatusNotifier> item(
        new StatusNotifier(definition, std::move(image), std::move(handlers), bus));
    if (auto exported = item->export_item(); !exported) return fail(exported.error());
    item->export_menu();
    item->service_ = claim_service_name(bus);
    // One of the two callbacks also runs for the state found at the start, so the registered
    // handler hears of a desktop that has no watcher at all. Later, each watcher that comes back,
    // say after a panel restart, gets a new registration.
    item->watch_id_ = g_bus_watch_name_on_connection(
        bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
            static_cast<StatusNotifier*>(self)->register_with_watcher();
        },
        +[](GDBusConnection*, const gchar*, gpointer self) {
            auto* item = static_cast<StatusNotifier*>(self);
            log::info(kLogTarget, "no StatusNotifierWatcher on the session bus");
            item->handlers_.registered(false);
        },
        item.get(), nullptr);
    return item;
}

StatusNotifier::StatusNotifier(const platform::TrayDefinition& definition,
                               StatusNotifierImage image, Handlers handlers, GDBusConnection* bus)
    : definition_(definition),
      image_(std::move(image)),
      handlers_(std::move(handlers)),
      bus_(bus),
      cancellable_(g_cancellable_new()) {}

// Also runs for an item whose export failed halfway, hence the tests for ids and pointers not yet
// set.
StatusNotifier::~StatusNotifier() {
    // A registration call may still be under way with a pointer to this item. Cancelling makes its
    // callback finish with G_IO_ERROR_CANCELLED, which it checks before it touches the pointer.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    // The session bus connection is shared within the process and can outlive the item, so
    // dropping our reference alone would leave the object callable.
    if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
    if (node_) g_dbus_node_info_unref(node_);
    if (menu_server_) g_object_unref(menu_server_);
    g_object_unref(bus_);
}

Status StatusNotifier::export_item() {
    GError* error = nullptr;
    node_ = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (!node_) {
        std::string message = error->message;
        g_error_free(error);
        return fail(message);
    }
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<StatusNotifier*>(data);
            // Answer first: what the click starts is none of the caller's business.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (std::strcmp(method, "Activate") == 0) {
                self->handlers_.activate();
            } else if (std::strcmp(method, "ContextMenu") == 0) {
                self->handlers_.context_menu();
            }
            // The middle click and the wheel do nothing.
        },
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
            GError** error, gpointer data) -> GVariant* {
            // A null value must come with an error set, as GDBus turns one or the other into the
            // reply.
            GVariant* value = static_cast<StatusNotifier*>(data)->property(name);
            if (!value) {
                g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s",
                            name);
            }
            return value;
        },
        nullptr,
        {},
    };
    object_id_ = g_dbus_connection_register_object(bus_, kItemPath, node_->interfaces[0], &vtable,
                                                   this, nullptr, &error);
    if (!object_id_) {
        std::string message = std::string("the tray icon could not be exported: ") + error->message;
        g_error_free(error);
        return fail(message);
    }
    return ok();
}

// Builds a flat menu once, in the definition's order.
void StatusNotifier::export_menu() {
    menu_server_ = dbusmenu_server_new(kMenuPath);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const auto& item : definition_.menu) {
        DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
        // The entry owns this copy of the id and frees it with itself; the click handler reads it
        // back to tell the entries apart.
        g_object_set_data_full(G_OBJECT(entry), "kestro-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(
            entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
            G_CALLBACK(+[](DbusmenuMenuitem* chosen, guint, gpointer self) {
                const auto& definition = static_cast<StatusNotifier*>(self)->definition_;
                const auto* id =
                    static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), "kestro-id"));
                if (definition.on_menu && id) definition.on_menu(id);
            }),
            this);
        dbusmenu_menuitem_child_append(root, entry);
        // The parent holds its own reference after the append, as the server does for the root
        // below, so ours can go.
        g_object_unref(entry);
    }
    dbusmenu_server_set_root(menu_server_, root);
    g_object_unref(root);
}

// Asynchronous, so a slow watcher does not hold up the main loop. Runs each time a watcher
// appears, and all calls share the one cancellable.
void StatusNotifier::register_with_watcher() {
    g_dbus_connection_call(
        bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
        +[](GObject* bus, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            if (reply) g_variant_unref(reply);
            // This test must stay ahead of any use of `data`: after a cancel the item may already
            // be destroyed.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return;
            }
            auto* self = static_cast<StatusNotifier*>(data);
            if (error) {
                log::warn(kLogTarget, std::string("the StatusNotifierWatcher refused the tray "
                                                  "icon: ") +
                                          error->message);
                g_error_free(error);
                // A refusal is reported like a missing watcher, so the handler can get false
                // several times in a row.
                self->handlers_.registered(false);
                return;
            }
            log::info(kLogTarget, "tray icon registered as " + self->service_);
            self->handlers_.registered(true);
        },
        this);
}

// Values are made anew for each read, and null means the name is unknown.
GVariant* StatusNotifier::property(const char* name) const {
    const std::string_view key(name);
    if (key == "Category") return g_variant_new_string("ApplicationStatus");
    if (key == "Id") return g_variant_new_string("kestro");
    if (key == "Title") return g_variant_new_string(definition_.tooltip.c_str());
    if (key == "Status") return g_variant_new_string("Active");
    if (key == "WindowId") return g_variant_new_int32(0);
    if (key == "IconName") return g_variant_new_string(image_.icon_name.c_str());
    if (key == "IconThemePath") return g_variant_new_string(image_.theme_path.c_str());
    if (key == "IconPixmap") return pixmaps(&image_);
    // The status is constantly "Active" and no overlay is drawn, so these stay empty but keep
    // their declared type.
    if (key == "OverlayIconPixmap" || key == "AttentionIconPixmap") return pixmaps(nullptr);
    if (key == "OverlayIconName" || key == "AttentionIconName" || key == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (key == "ToolTip") {
        // The fields are icon name, icon pixmaps, title and description; the tooltip text serves
        // as the title.
        return g_variant_new("(s@a(iiay)ss)", image_.icon_name.c_str(), pixmaps(nullptr),
                             definition_.tooltip.c_str(), "");
    }
    // False tells the desktop that a plain click is an Activate call, not a request for the menu.
    if (key == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // Must be the path that export_menu() gave the menu server, or the desktop would look for the
    // menu where there is none.
    if (key == "Menu") return g_variant_new_object_path(kMenuPath);
    return nullptr;
}

}  // namespace kestro::gtk

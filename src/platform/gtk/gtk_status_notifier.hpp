#pragma once
// The tray icon as a StatusNotifierItem on the session bus, with its menu exported through
// dbusmenu. It registers with the desktop's StatusNotifierWatcher whenever one is on the bus, and
// again each time a watcher appears.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/result.hpp"
#include "platform/platform.hpp"

typedef struct _DbusmenuServer DbusmenuServer;

namespace kestro::gtk {

struct StatusNotifierPixmap {
    int size = 0;                    // square, in pixels
    std::vector<std::uint8_t> argb;  // network byte order
};

struct StatusNotifierImage {
    std::string icon_name;  // empty without an image
    std::string theme_path;
    std::vector<StatusNotifierPixmap> pixmaps;  // smallest first
};

class StatusNotifier {
  public:
    struct Handlers {
        // The icon's own click.
        std::function<void()> activate;
        // The desktop asks the item to show its menu itself.
        std::function<void()> context_menu;
        // Whether a watcher took the item, i.e. a desktop shows it.
        std::function<void(bool registered)> registered;
    };

    // Fails without a session bus; `definition` must outlive the item.
    static Result<std::unique_ptr<StatusNotifier>> start(const platform::TrayDefinition& definition,
                                                         StatusNotifierImage image,
                                                         Handlers handlers);
    ~StatusNotifier();
    StatusNotifier(const StatusNotifier&) = delete;
    StatusNotifier& operator=(const StatusNotifier&) = delete;

  private:
    StatusNotifier(const platform::TrayDefinition& definition, StatusNotifierImage image,
                   Handlers handlers, GDBusConnection* bus);
    Status export_item();
    void export_menu();
    void register_with_watcher();
    GVariant* property(const char* name) const;

    const platform::TrayDefinition& definition_;
    StatusNotifierImage image_;
    Handlers handlers_;
    GDBusConnection* bus_;
    std::string service_;  // the name the watcher is given
    GDBusNodeInfo* node_ = nullptr;
    guint object_id_ = 0;
    guint watch_id_ = 0;
    GCancellable* cancellable_ = nullptr;
    DbusmenuServer* menu_server_ = nullptr;
};

}  // namespace kestro::gtk

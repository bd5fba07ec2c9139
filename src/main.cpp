// Kestro's entry point: builds the host from its compiled-in configuration and runs the event loop.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/assets.hpp"
#include "lib/config.hpp"
#include "lib/host.hpp"
#include "lib/log.hpp"
#include "platform/gtk/glib_log.hpp"
#include "platform/gtk/gtk_display.hpp"
#include "platform/gtk/gtk_file_dialog.hpp"
#include "platform/gtk/gtk_handover.hpp"
#include "platform/gtk/gtk_icon.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/gtk_shortcuts.hpp"
#include "platform/gtk/gtk_tray.hpp"

namespace {

// Without a console the log is where a failed start can be read.
void report(const std::string& message) {
    kestro::log::error("host", message);
}

}  // namespace

int main() {
    // The log first, so that what the toolkit says while it loads is kept too.
    const auto log_file = std::filesystem::path(g_get_user_state_dir()) /
                          kestro::config::kIdentifier / "logs" /
                          (std::string(kestro::config::kProductName) + ".log");
    if (auto opened = kestro::log::open_file(log_file); !opened) {
        kestro::log::warn("log", "no log file at " + log_file.string() + ": " + opened.error());
    }
    kestro::gtk::route_glib_log();
    // The program reads no arguments of its own.
    kestro::Host* host = nullptr;
    kestro::gtk::take_handovers([&host](const kestro::handover::Launch&) {
        if (host) host->on_second_instance();
    });
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
        kestro::log::info("kestro::instance",
                          "on Wayland the global shortcut only works in X11 windows; bind the "
                          "`kestro` command to a key in the desktop's settings to toggle the "
                          "overlay from anywhere");
    }
    if (auto started = kestro::gtk::start_toolkit(); !started) {
        report("start-up failed: " + started.error());
        return 1;
    }
    if (auto icon = kestro::gtk::set_default_icon(); !icon) report(icon.error());
    kestro::gtk::Shell shell;
    kestro::gtk::Shortcuts shortcuts([&host](bool pressed) {
        if (host) host->on_shortcut(pressed);
    });
    kestro::gtk::Tray tray;
    const std::filesystem::path data_folder =
        std::filesystem::path(g_get_user_data_dir()) / kestro::config::kIdentifier;
    kestro::gtk::FileDialogs dialogs([&shell] { return shell.gtk_window(); });
    kestro::Host app({shell, shell, shortcuts, tray, shell, shell, dialogs}, data_folder);
    host = &app;

    if (auto started = app.init_components(); !started) {
        report("start-up failed: " + started.error());
        return 1;
    }
    const kestro::assets::AssetTable assets(kestro::assets::packaged());
    if (auto created = shell.create_window(app.commands(), assets); !created) {
        report("start-up failed: " + created.error());
        return 1;
    }
    shell.set_close_handler([&app] { app.on_close_request(); });
    // Logging out or stopping the program from a terminal ends it like a window close: the page
    // saves first.
    for (int signal : {SIGTERM, SIGINT}) {
        g_unix_signal_add(
            signal,
            +[](gpointer host) -> gboolean {
                static_cast<kestro::Host*>(host)->on_close_request();
                return G_SOURCE_CONTINUE;
            },
            &app);
    }
    if (auto set_up = app.setup(report); !set_up) {
        report("start-up failed: " + set_up.error());
        return 1;
    }
    return shell.run();
}

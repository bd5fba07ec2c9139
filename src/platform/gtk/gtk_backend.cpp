#include "gtk_backend.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include "glib_engine.hpp"
#include "glib_log.hpp"
#include "gtk_display.hpp"
#include "gtk_file_dialog.hpp"
#include "gtk_handover.hpp"
#include "gtk_icon.hpp"
#include "gtk_shell.hpp"
#include "gtk_shortcuts.hpp"
#include "gtk_tray.hpp"
#include "lib/log.hpp"
#include "portal_shortcuts.hpp"

namespace kestro::gtk {

namespace {

// GTK's own loop on the engine's context: the toolkit counts its loop's level and does part of
// its work only inside it (without it, the page's new editor never got the keyboard focus).
class GtkEngine : public GlibEngine {
  protected:
    void run_loop() override { gtk_main(); }
    void quit_loop() override { gtk_main_quit(); }
};

// On Wayland an X key grab only fires while an X11 window has the focus: the desktop's portal
// binds the shortcut there when it can.
std::unique_ptr<platform::GlobalShortcuts> make_shortcuts(std::function<void(bool)> on_change) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) return std::make_unique<Shortcuts>(std::move(on_change));
    if (auto portal = PortalShortcuts::connect(on_change)) return portal;
    log::info("kestro::instance",
              "on Wayland the global shortcut only works in X11 windows; bind the "
              "`kestro` command to a key in the desktop's settings to toggle the "
              "overlay from anywhere");
    return std::make_unique<Shortcuts>(std::move(on_change));
}

class GtkBackend : public platform::Backend {
  public:
    explicit GtkBackend(platform::BackendEvents events) : events_(std::move(events)) {}

    platform::UserFolders folders() override {
        return {g_get_user_state_dir(), g_get_user_data_dir()};
    }

    Status start() override {
        route_glib_log();
        take_handovers([this](const handover::Launch&) {
            if (events_.on_second_instance) events_.on_second_instance();
        });
        if (auto started = start_toolkit(); !started) return started;
        if (auto icon = set_default_icon(); !icon) log::error("host", icon.error());
        shell_.emplace(engine_);
        shortcuts_ = make_shortcuts([this](bool pressed) {
            if (events_.on_shortcut) events_.on_shortcut(pressed);
        });
        tray_.emplace();
        dialogs_.emplace([this] { return shell_->gtk_window(); });
        return ok();
    }

    Status create_window(const CommandTable& commands, const assets::AssetTable& assets,
                         std::function<void()> on_close) override {
        close_ = std::move(on_close);
        if (auto created = shell_->create_window(commands, assets, close_); !created) {
            return created;
        }
        // Logging out or stopping the program from a terminal ends it like a window close: the
        // page saves first.
        for (int signal : {SIGTERM, SIGINT}) {
            g_unix_signal_add(
                signal,
                +[](gpointer close) -> gboolean {
                    (*static_cast<std::function<void()>*>(close))();
                    return G_SOURCE_CONTINUE;
                },
                &close_);
        }
        return ok();
    }

    platform::Engine& engine() override { return engine_; }
    platform::Desktop& desktop() override { return *shell_; }
    platform::PageChannel& page() override { return *shell_; }
    platform::GlobalShortcuts& shortcuts() override { return *shortcuts_; }
    platform::Tray& tray() override { return *tray_; }
    platform::LinkOpener& links() override { return *shell_; }
    platform::FileDialogs& dialogs() override { return *dialogs_; }

  private:
    platform::BackendEvents events_;
    GtkEngine engine_;
    std::optional<Shell> shell_;
    std::unique_ptr<platform::GlobalShortcuts> shortcuts_;
    std::optional<Tray> tray_;
    std::optional<FileDialogs> dialogs_;
    std::function<void()> close_;
};

}  // namespace

std::unique_ptr<platform::Backend> make_backend(platform::BackendEvents events) {
    return std::make_unique<GtkBackend>(std::move(events));
}

}  // namespace kestro::gtk

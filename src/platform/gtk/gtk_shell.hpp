#pragma once
// The GTK 3 + WebKitGTK shell: the overlay window and its web view, monitors, links and the
// process's end. The window, the URI scheme and the bridge's transport have files of their own.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "glib_engine.hpp"
#include "gtk_backdrop.hpp"
#include "gtk_bridge.hpp"
#include "gtk_window.hpp"
#include "lib/bridge/assets.hpp"
#include "lib/bridge/commands.hpp"
#include "lib/config.hpp"
#include "platform/platform.hpp"

namespace kestro::gtk {

// How long the web processes get to end on their own before a restart kills them.
inline constexpr std::chrono::milliseconds kChildGrace{1000};

class Shell : public platform::Desktop, public platform::PageChannel, public platform::LinkOpener {
  public:
    // The engine ends when the window goes, and a restart passes through here first.
    explicit Shell(GlibEngine& engine);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Creates the overlay window, hidden, and loads the UI layer into it; calls go to `commands`.
    // `on_close` is called instead of closing the window at once (Alt+F4): the program ends in
    // its own time.
    Status create_window(const CommandTable& commands, const assets::AssetTable& assets,
                         std::function<void()> on_close);
    // The overlay's toplevel, for dialogs shown over it; null once it is gone.
    GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

    platform::Window* find_window(std::string_view label) override;
    Result<std::vector<platform::MonitorInfo>> monitors() override;
    Result<std::string> hostname() override;
    void emit(std::string_view event, const nlohmann::json& payload) override;
    Status open(std::string_view uri) override;

  private:
    // Ends the window and the web processes, then starts the program again; returns only when
    // that failed, with the exit code.
    int restart_program();
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
    static gboolean on_focus_change(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);

    GlibEngine& engine_;
    std::unique_ptr<Bridge> bridge_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<Backdrop> backdrop_;
    std::unique_ptr<OverlayWindow> overlay_;
    std::function<void()> close_handler_;
    // The page finished loading since the web view last (re)started it.
    bool page_loaded_ = false;
    // It loaded at least once: a crash after that is reloaded, not the end of a failed start.
    bool ever_loaded_ = false;
    // Reloads whose web process died again before the page had loaded.
    int failed_reloads_ = 0;
};

}  // namespace kestro::gtk

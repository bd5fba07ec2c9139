#pragma once
// The GTK 3 + WebKitGTK shell: the overlay window and its web view, the UI served from memory, the
// bridge's transport, events to the page, monitors, links and the process's end.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "gtk_backdrop.hpp"
#include "lib/assets.hpp"
#include "lib/commands.hpp"
#include "lib/config.hpp"
#include "platform/platform.hpp"

namespace kestro::gtk {

class OverlayWindow : public platform::Window {
  public:
    // `backdrop` is null for an opaque window.
    OverlayWindow(GtkWindow* window, Backdrop* backdrop);
    ~OverlayWindow() override;
    Status show() override;
    Status hide() override;
    Status unminimize() override;
    Status maximize() override;
    Status focus() override;
    Result<bool> is_visible() override;
    Result<bool> has_focus() override;
    Status set_always_on_top(bool on) override;
    Status set_skip_taskbar(bool skip) override;
    Status move_to(int x, int y) override;

  private:
    static GdkFilterReturn drop_grab_focus(GdkXEvent* event, GdkEvent*, gpointer);
    GtkWindow* window_;
    Backdrop* backdrop_;
    bool x11_;
};

// How long the web processes get to end on their own before a restart kills them.
inline constexpr std::chrono::milliseconds kChildGrace{1000};

class Shell : public platform::Desktop,
              public platform::PageChannel,
              public platform::Process,
              public platform::LinkOpener {
  public:
    Shell();
    ~Shell() override;

    // Creates the overlay window, hidden, and loads the UI layer into it; calls go to `commands`.
    Status create_window(const CommandTable& commands, const assets::AssetTable& assets);
    // Runs the event loop until the program exits; returns the exit code.
    int run();
    // Called instead of closing the window at once (Alt+F4): the program ends in its own time.
    void set_close_handler(std::function<void()> handler) { close_handler_ = std::move(handler); }
    // The overlay's toplevel, for dialogs shown over it; null once it is gone.
    GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

    platform::Window* find_window(std::string_view label) override;
    Result<std::vector<platform::MonitorInfo>> monitors() override;
    Result<std::string> hostname() override;
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void exit(int code) override;
    void restart() override;
    void after(std::chrono::milliseconds delay, std::function<void()> task) override;
    Status open(std::string_view uri) override;

  private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
    static gboolean on_focus_change(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    bool own_content() const;

    const CommandTable* commands_ = nullptr;
    const assets::AssetTable* assets_ = nullptr;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<Backdrop> backdrop_;
    std::unique_ptr<OverlayWindow> overlay_;
    std::function<void()> close_handler_;
    int exit_code_ = 0;
    bool restart_ = false;
    // The page finished loading since the web view last (re)started it.
    bool page_loaded_ = false;
};

}  // namespace kestro::gtk

#include "gtk_shell.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
// Xlib names a macro after our result type.
#undef Status
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "generated/protocol_table.hpp"
#include "gtk_scheme.hpp"
#include "lib/bridge/page_policy.hpp"
#include "lib/instance/restart_cleanup.hpp"
#include "lib/log.hpp"

namespace kestro::gtk {

namespace {

// A page whose web process keeps dying is loaded again this many times, each after a pause.
constexpr int kMaxFailedReloads = 3;
constexpr std::chrono::milliseconds kReloadDelay{500};

// The board is gone for good in this run; the program stays in the tray, and says what to do.
void show_page_lost_notice() {
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, static_cast<GtkDialogFlags>(0), GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
        "Kestro's board stopped working: its page crashed again each time it was loaded. Your "
        "saved notes are safe. Choose \"Quit\" in the tray menu and start Kestro again.");
    gtk_window_set_title(GTK_WINDOW(dialog), "Kestro");
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

bool has_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

// The engine settings this program chose for itself, not found in its environment: the programs
// it opens (a browser for a link, itself at a restart) choose their own.
std::vector<std::string>& own_engine_settings() {
    static std::vector<std::string> names;
    return names;
}

// A choice made in the environment wins.
void choose_engine_setting(const char* name, const char* value) {
    if (std::getenv(name)) return;
    setenv(name, value, 1);
    own_engine_settings().emplace_back(name);
}

void forget_own_engine_settings() {
    for (const auto& name : own_engine_settings()) unsetenv(name.c_str());
    own_engine_settings().clear();
}

// Without a GPU, the engine's GL runs on the CPU and compiles each new shader when first drawn:
// painting the board with GL then held the first shows after start-up back for seconds. Painted
// on the CPU, only the few shaders that put the layers together remain.
void paint_on_cpu_without_gpu() {
    if (!has_render_node()) choose_engine_setting("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
}

// The script engine's optimising tiers hold compiled code and profiles in the web process (about
// 9 MB with the board open); the interpreter and the first compiler keep a keystroke on a
// 2,000-card board near 1 ms.
void script_engine_without_optimising_tiers() {
    choose_engine_setting("JSC_useDFGJIT", "0");
}

}  // namespace

Shell::Shell(GlibEngine& engine) : engine_(engine) {
    engine_.set_restart([this] { return restart_program(); });
}

Shell::~Shell() = default;

Status Shell::create_window(const CommandTable& commands, const assets::AssetTable& assets,
                            std::function<void()> on_close) {
    close_handler_ = std::move(on_close);
    const auto& def = config::kWindow;

    paint_on_cpu_without_gpu();
    script_engine_without_optimising_tiers();
    auto* context = webkit_web_context_new();
    serve_own_scheme(context, assets);

    auto* content = webkit_user_content_manager_new();
    bridge_ = std::make_unique<Bridge>(commands);
    bridge_->attach(content);

#if KESTRO_AUTOMATION
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(
        context, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            auto* info = webkit_application_info_new();
            webkit_application_info_set_name(info, std::string(config::kProductName).c_str());
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(session, "create-web-view",
                             G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) {
                                 return static_cast<Shell*>(shell)->view_;
                             }),
                             self);
        }),
        this);
    const gboolean automated = TRUE;
#else
    const gboolean automated = FALSE;
#endif

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content,
                                         "is-controlled-by-automation", automated, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    bridge_->set_view(view_);

    auto* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Only the engine's compositing blends the page's translucent layers right: without it, the
    // frames it hands over in turn pile up, and the dim turns black within a few shows.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
    // Files dropped on the window do nothing.
    gtk_drag_dest_unset(GTK_WIDGET(view_));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&Shell::on_web_process_ended),
                     this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, std::string(def.title).c_str());
    gtk_window_set_default_size(window, def.width, def.height);
    gtk_window_set_position(window, def.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_decorated(window, def.decorations);
    gtk_window_set_keep_above(window, def.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, def.skip_taskbar);
    gtk_window_set_resizable(window, def.resizable);
    gtk_window_set_accept_focus(window, TRUE);
    gtk_window_set_focus_on_map(window, TRUE);
    if (def.transparent) {
        auto* screen = gtk_widget_get_screen(window_);
        if (auto* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(window_, visual);
        }
        gtk_widget_set_app_paintable(window_, TRUE);
        backdrop_ = std::make_unique<Backdrop>(window_);
    }
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(&Shell::on_focus_change), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(&Shell::on_focus_change), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&Shell::on_destroy), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&Shell::on_delete), this);
    g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_realize(window_);
    overlay_ = std::make_unique<OverlayWindow>(window, backdrop_.get());

    webkit_web_view_load_uri(view_, std::string(config::kEntryUri).c_str());
    return ok();
}

int Shell::restart_program() {
    // An orderly end first: the window and its web view go, the web processes are ended and
    // reaped, and nothing open here passes into the new program.
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(window_);
        window_ = nullptr;
        view_ = nullptr;
        bridge_->set_view(nullptr);
    }
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    restart_cleanup::end_child_processes(kChildGrace);
    restart_cleanup::close_descriptors_on_exec();
    forget_own_engine_settings();
    // The same executable again, with the same (empty) arguments. Its path, not this process's
    // image: an update has replaced the file there. Started through the launcher, the launcher
    // again, so the new process takes the instance lock afresh.
    if (const char* launcher = std::getenv("KESTRO_LAUNCHER")) {
        char* argv[] = {const_cast<char*>(launcher), nullptr};
        execv(launcher, argv);
    }
    std::string self(PATH_MAX, '\0');
    const auto length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    constexpr std::string_view kReplaced = " (deleted)";
    if (self.ends_with(kReplaced)) self.resize(self.size() - kReplaced.size());
    char* argv[] = {self.data(), nullptr};
    execv(self.c_str(), argv);
    log::error("host", std::string("could not restart: ") + std::strerror(errno));
    return 1;
}

platform::Window* Shell::find_window(std::string_view label) {
    return label == config::kWindow.label && window_ ? overlay_.get() : nullptr;
}

Result<std::vector<platform::MonitorInfo>> Shell::monitors() {
    auto* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return fail("no X display");
    // The X server's own list: the toolkit's leaves out monitors that were defined without an
    // output of their own (one wide screen split in two).
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    int count = 0;
    XRRMonitorInfo* found = XRRGetMonitors(xdisplay, DefaultRootWindow(xdisplay), True, &count);
    if (!found) return fail("the monitors could not be listed");
    std::vector<platform::MonitorInfo> list;
    for (int i = 0; i < count; ++i) {
        const auto& monitor = found[i];
        char* name = monitor.name != None ? XGetAtomName(xdisplay, monitor.name) : nullptr;
        list.push_back({name ? name : "", monitor.x, monitor.y, monitor.width, monitor.height});
        if (name) XFree(name);
    }
    XRRFreeMonitors(found);
    return list;
}

Result<std::string> Shell::hostname() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return fail(std::strerror(errno));
    // The page receives text: bytes that are not UTF-8 become replacement characters.
    gchar* valid = g_utf8_make_valid(name, -1);
    std::string text = valid;
    g_free(valid);
    return text;
}

void Shell::emit(std::string_view event, const nlohmann::json& payload) {
    if (bridge_) bridge_->emit(event, payload);
}

Status Shell::open(std::string_view uri) {
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& name : own_engine_settings())
        g_app_launch_context_unsetenv(context, name.c_str());
    GError* error = nullptr;
    const bool opened =
        g_app_info_launch_default_for_uri(std::string(uri).c_str(), context, &error);
    g_object_unref(context);
    if (!opened) {
        std::string message = error ? error->message : "could not open the link";
        g_clear_error(&error);
        return fail(message);
    }
    return ok();
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self_ptr) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* self = static_cast<Shell*>(self_ptr);
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto decided = page_policy::decide({
        .uri = uri ? uri : "",
        .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        .user_gesture = webkit_navigation_action_is_user_gesture(action) != 0,
    });
    if (decided == page_policy::Navigation::Show) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (decided == page_policy::Navigation::OpenOutside) {
        if (auto opened = self->open(uri); !opened) {
            log::warn("webview", "could not open " + std::string(uri) + ": " + opened.error());
        }
    }
    return TRUE;
}

void Shell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* self = static_cast<Shell*>(self_ptr);
    self->page_loaded_ = self->ever_loaded_ = true;
    self->failed_reloads_ = 0;
}

void Shell::on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                 gpointer self_ptr) {
    auto* self = static_cast<Shell*>(self_ptr);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const std::string why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                ? "the web process ran out of memory"
                                : "the web process crashed";
    // A page that dies before it ever loaded will not come back: end with the reason rather
    // than keep a window that no page answers for.
    if (!self->ever_loaded_) {
        log::error("webview", "start-up failed: the page could not be started: " + why);
        self->engine_.quit(1);
        return;
    }
    if (!self->page_loaded_ && ++self->failed_reloads_ > kMaxFailedReloads) {
        log::error("webview", why + " again before the page had loaded; it is not loaded again");
        show_page_lost_notice();
        return;
    }
    log::error("webview", why + "; loading the page again");
    self->page_loaded_ = false;
    // Not from inside the engine's own handler: a reload started there, with the new web process
    // dying too, brought the engine and the program down.
    self->engine_.after(kReloadDelay, [view] {
        webkit_web_view_load_uri(view, std::string(config::kEntryUri).c_str());
    });
}

gboolean Shell::on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer self_ptr) {
    static_cast<Shell*>(self_ptr)->emit(protocol::event::kWindowFocusChanged, event->in != 0);
    return FALSE;
}

gboolean Shell::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<Shell*>(self_ptr);
    if (!self->close_handler_) return FALSE;
    self->close_handler_();
    return TRUE;
}

void Shell::on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<Shell*>(self_ptr);
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (self->bridge_) self->bridge_->set_view(nullptr);
    // With no window left the program ends.
    self->engine_.quit(0);
}

}  // namespace kestro::gtk

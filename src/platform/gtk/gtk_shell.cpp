#include "gtk_shell.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
// Xlib names a macro after our result type.
#undef Status
#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lib/bridge_script.hpp"
#include "lib/focus_walk.hpp"
#include "lib/log.hpp"
#include "lib/restart_cleanup.hpp"

namespace kestro::gtk {

namespace {

bool starts_with(const char* text, std::string_view prefix) {
    return text && std::string_view(text).starts_with(prefix);
}

std::string own_prefix() {
    return std::string(config::kOrigin) + "/";
}

}  // namespace

// --- the overlay window -------------------------------------------------------------------------

OverlayWindow::OverlayWindow(GtkWindow* window, Backdrop* backdrop)
    : window_(window),
      backdrop_(backdrop),
      x11_(GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
    if (x11_) gdk_window_add_filter(nullptr, &OverlayWindow::drop_grab_focus, nullptr);
}

OverlayWindow::~OverlayWindow() {
    if (x11_) gdk_window_remove_filter(nullptr, &OverlayWindow::drop_grab_focus, nullptr);
}

// A keyboard grab (our own shortcut's, or another program's) moves the toolkit's idea of the focus
// to the grabbing program and back, without the user leaving the window; passing that on would make
// the page hide and show again. So grab and ungrab changes are dropped, and the real changes made
// while a grab lasts (the window shown by the shortcut taking the focus) count as ordinary ones.
GdkFilterReturn OverlayWindow::drop_grab_focus(GdkXEvent* native, GdkEvent*, gpointer) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type == FocusIn || event->type == FocusOut) {
        auto& mode = event->xfocus.mode;
        if (mode == NotifyGrab || mode == NotifyUngrab) return GDK_FILTER_REMOVE;
        if (mode == NotifyWhileGrabbed) mode = NotifyNormal;
        return GDK_FILTER_CONTINUE;
    }
    // The toolkit follows the focus through the input extension's events.
    static int input_extension = -1;
    if (input_extension < 0) {
        int event_base = 0, error_base = 0;
        if (!XQueryExtension(event->xany.display, "XInputExtension", &input_extension, &event_base,
                             &error_base)) {
            input_extension = 0;
        }
    }
    auto& cookie = event->xcookie;
    if (event->type != GenericEvent || cookie.extension != input_extension || !cookie.data ||
        (cookie.evtype != XI_FocusIn && cookie.evtype != XI_FocusOut)) {
        return GDK_FILTER_CONTINUE;
    }
    auto& mode = static_cast<XIFocusInEvent*>(cookie.data)->mode;
    if (mode == XINotifyGrab || mode == XINotifyUngrab || mode == XINotifyPassiveGrab ||
        mode == XINotifyPassiveUngrab) {
        return GDK_FILTER_REMOVE;
    }
    if (mode == XINotifyWhileGrabbed) mode = XINotifyNormal;
    return GDK_FILTER_CONTINUE;
}

Status OverlayWindow::show() {
    if (backdrop_ && !gtk_widget_get_visible(GTK_WIDGET(window_))) backdrop_->before_show();
    gtk_widget_show(GTK_WIDGET(window_));
    return ok();
}

Status OverlayWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(window_));
    if (backdrop_) backdrop_->after_hide();
    return ok();
}

Status OverlayWindow::unminimize() {
    gtk_window_deiconify(window_);
    return ok();
}

Status OverlayWindow::maximize() {
    auto* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (!GDK_IS_X11_SCREEN(screen) ||
        gdk_x11_screen_supports_net_wm_hint(
            screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"))) {
        gtk_window_maximize(window_);
        return ok();
    }
    // Without a window manager nobody maximizes: cover the work area of the window's monitor.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &width, &height);
    auto* monitor = gdk_display_get_monitor_at_point(gdk_screen_get_display(screen), x + width / 2,
                                                     y + height / 2);
    if (!monitor) return fail("the window is on no monitor");
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(window_, area.x, area.y);
    gtk_window_resize(window_, area.width, area.height);
    return ok();
}

Status OverlayWindow::focus() {
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk_window || !gtk_widget_get_visible(GTK_WIDGET(window_))) return ok();
    if (!GDK_IS_X11_WINDOW(gdk_window)) {
        gtk_window_present(window_);
        return ok();
    }
    // A server timestamp lets the window take the focus from another program.
    gtk_window_present_with_time(window_, gdk_x11_get_server_time(gdk_window));
    return ok();
}

Result<bool> OverlayWindow::is_visible() {
    return gtk_widget_get_visible(GTK_WIDGET(window_)) != 0;
}

Result<bool> OverlayWindow::has_focus() {
    // GTK has already seen a focus-out when a key grab fires, so ask the X server.
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk_window) return false;
    if (!GDK_IS_X11_WINDOW(gdk_window)) return gtk_window_is_active(window_) != 0;
    GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    // Windows of other programs may be destroyed while we walk up from the focus: the X error
    // that follows must not reach the toolkit, whose default handler ends the program.
    gdk_x11_display_error_trap_push(gdk_display);
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    // The focus may sit on a child of the toplevel.
    const auto parent_of = [display](focus::WindowId id) -> std::optional<focus::WindowId> {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, id, &root, &parent, &children, &count)) return std::nullopt;
        if (children) XFree(children);
        return parent;
    };
    auto inside = focus::within(GDK_WINDOW_XID(gdk_window), focused == PointerRoot ? 0 : focused,
                                DefaultRootWindow(display), parent_of);
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0)
        return fail("the focus could not be read");
    return inside;
}

Status OverlayWindow::set_always_on_top(bool on) {
    gtk_window_set_keep_above(window_, on);
    return ok();
}

Status OverlayWindow::set_skip_taskbar(bool skip) {
    gtk_window_set_skip_taskbar_hint(window_, skip);
    return ok();
}

Status OverlayWindow::move_to(int x, int y) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    gtk_window_unmaximize(window_);
    gtk_window_move(window_, x / scale, y / scale);
    return ok();
}

// --- the shell
// ------------------------------------------------------------------------------------

Shell::Shell() = default;

Shell::~Shell() = default;

Status Shell::create_window(const CommandTable& commands, const assets::AssetTable& assets) {
    commands_ = &commands;
    assets_ = &assets;
    const auto& def = config::kWindow;

    auto* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, std::string(config::kScheme).c_str(),
                                           &Shell::on_scheme_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(config::kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        security, std::string(config::kScheme).c_str());

    auto* content = webkit_user_content_manager_new();
    auto* script = webkit_user_script_new(
        bridge_script(commands.page_key()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    const std::string handler(kMessageHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                           nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&Shell::on_script_message), this);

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

int Shell::run() {
    gtk_main();
    if (restart_) {
        // An orderly end first: the window and its web view go, the web processes are ended and
        // reaped, and nothing open here passes into the new program.
        if (window_) {
            g_signal_handlers_disconnect_by_data(window_, this);
            g_signal_handlers_disconnect_by_data(view_, this);
            gtk_widget_destroy(window_);
            window_ = nullptr;
            view_ = nullptr;
        }
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        restart_cleanup::end_child_processes(kChildGrace);
        restart_cleanup::close_descriptors_on_exec();
        // The same executable again, with the same (empty) arguments. Its path, not this
        // process's image: an update has replaced the file there. Started through the launcher,
        // the launcher again, so the new process takes the instance lock afresh.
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
        g_printerr("Kestro: could not restart: %s\n", std::strerror(errno));
        return 1;
    }
    return exit_code_;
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
    if (!view_) return;
    const auto name = nlohmann::json(std::string(event)).dump(-1, ' ', true);
    const auto script = "window.__KESTRO_HOST__&&window.__KESTRO_HOST__.emit(" + name + "," +
                        payload.dump(-1, ' ', true) + ")";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void Shell::exit(int code) {
    exit_code_ = code;
    gtk_main_quit();
}

void Shell::restart() {
    restart_ = true;
    gtk_main_quit();
}

void Shell::after(std::chrono::milliseconds delay, std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Status Shell::open(std::string_view uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "could not open the link";
        g_clear_error(&error);
        return fail(message);
    }
    return ok();
}

bool Shell::own_content() const {
    return starts_with(webkit_web_view_get_uri(view_), own_prefix());
}

void Shell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<Shell*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    assets::ServeOptions options;
    options.debug = [](const std::string& line) { log::write(log::Level::Debug, "assets", line); };
    auto response =
        starts_with(uri, own_prefix())
            ? assets::serve(*self->assets_, webkit_uri_scheme_request_get_path(request), options)
            : Result<assets::Response>(fail(std::string("asset not found: ") + uri));
    if (!response) {
        log::warn("assets", response.error());
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, response.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto& served = response.value();
    auto* body = new std::string(std::move(served.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(reply, served.content_type.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
    for (const auto& [name, value] : served.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean Shell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto* self = static_cast<Shell*>(self_ptr);
    char* json = jsc_value_to_json(value, 0);
    const std::string text = json ? json : "";
    g_free(json);

    // Keeps the page's reply and its script context alive until the command answers.
    struct Pending {
        Pending(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {}
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        WebKitScriptMessageReply* reply;
        JSCContext* context;
        ~Pending() {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        }
    };
    auto pending =
        std::make_shared<Pending>(webkit_script_message_reply_ref(reply),
                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
    const Caller caller{std::string(config::kWindow.label), self->own_content()};
    self->commands_->handle_message(text, caller, [pending](EncodedReply result) {
        if (!result.ok()) {
            webkit_script_message_reply_return_error_message(pending->reply,
                                                             result.error().c_str());
            return;
        }
        JSCValue* answer = jsc_value_new_from_json(pending->context, result.value().c_str());
        webkit_script_message_reply_return_value(pending->reply, answer);
        g_object_unref(answer);
    });
    return TRUE;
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
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && starts_with(uri, own_prefix())) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Nothing but the program's own pages is shown in the window; links go to the system.
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(action) &&
        (starts_with(uri, "https://") || starts_with(uri, "http://") ||
         starts_with(uri, "mailto:"))) {
        (void)self->open(uri);
    }
    return TRUE;
}

void Shell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<Shell*>(self_ptr)->page_loaded_ = true;
}

void Shell::on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                 gpointer self_ptr) {
    auto* self = static_cast<Shell*>(self_ptr);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const std::string why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                ? "the web process ran out of memory"
                                : "the web process crashed";
    // A page that dies again before it has loaded will not come back: end with the reason
    // rather than keep a window that no page answers for.
    if (!self->page_loaded_) {
        log::error("webview", "start-up failed: the page could not be started: " + why);
        self->exit(1);
        return;
    }
    log::error("webview", why + "; loading the page again");
    self->page_loaded_ = false;
    webkit_web_view_load_uri(view, std::string(config::kEntryUri).c_str());
}

gboolean Shell::on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer self_ptr) {
    static_cast<Shell*>(self_ptr)->emit("window:focus-changed", event->in != 0);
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
    // With no window left the program ends.
    gtk_main_quit();
}

}  // namespace kestro::gtk

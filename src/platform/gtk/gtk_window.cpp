#include "gtk_window.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
// Xlib names a macro after our result type.
#undef Status

#include <optional>

#include "lib/overlay/focus_walk.hpp"

namespace kestro::gtk {

OverlayWindow::OverlayWindow(GtkWindow* window, Backdrop* backdrop)
    : window_(window),
      backdrop_(backdrop),
      x11_(GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))),
      screen_(gtk_widget_get_screen(GTK_WIDGET(window))) {
    if (x11_) gdk_window_add_filter(nullptr, &OverlayWindow::drop_grab_focus, nullptr);
    destroy_handler_ =
        g_signal_connect(window_, "destroy", G_CALLBACK(&OverlayWindow::on_destroy), this);
    gtk_widget_hide(GTK_WIDGET(window_));
}

OverlayWindow::~OverlayWindow() {
    if (window_) g_signal_handler_disconnect(window_, destroy_handler_);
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
    remember_focus();
    if (!shown_ && backdrop_) backdrop_->before_show();
    shown_ = true;
    gtk_widget_show(GTK_WIDGET(window_));
    return ok();
}

// A hidden overlay is unmapped: a mapped one, however invisible, is still managed, laid out by
// tilers and framed by compositing managers, and its page keeps running. Only an unmapped window
// provably takes nothing from other programs, and its page learns that it is hidden.
Status OverlayWindow::hide() {
    const bool was_shown = shown_;
    const auto focused = has_focus();
    shown_ = false;
    if (backdrop_) backdrop_->before_hide();
    gtk_widget_hide(GTK_WIDGET(window_));
    if (was_shown && focused.ok() && focused.value()) give_focus_back();
    if (backdrop_) backdrop_->after_hide();
    return ok();
}

// Each show remembers whoever had the keyboard just before, so a hide goes back to the window
// the user last worked in, even when the overlay stayed up in between.
void OverlayWindow::remember_focus() {
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
    const auto ours = has_focus();
    if (!ours.ok() || ours.value()) return;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    previous_focus_ = focused == PointerRoot ? 0 : focused;
}

// The window manager is asked to activate the window (as a pager would), so that it also comes
// to the front: a bare XSetInputFocus would leave the keyboard with a window the user can't see.
// Without a window manager the focus is set directly.
void OverlayWindow::give_focus_back() {
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window) || !previous_focus_) return;
    GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Time now = gdk_x11_get_server_time(gdk_window);
    const ::Window root = DefaultRootWindow(display);
    // That window may be gone by now.
    gdk_x11_display_error_trap_push(gdk_display);
    if (gdk_x11_screen_supports_net_wm_hint(screen_,
                                            gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = previous_focus_;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // source: a pager, which window managers always obey
        event.xclient.data.l[1] = static_cast<long>(now);
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XSetInputFocus(display, previous_focus_, RevertToPointerRoot, now);
    }
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

void OverlayWindow::on_destroy(GtkWidget*, gpointer self_ptr) {
    static_cast<OverlayWindow*>(self_ptr)->window_ = nullptr;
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
    if (!gdk_window || !shown_) return ok();
    if (!GDK_IS_X11_WINDOW(gdk_window)) {
        gtk_window_present(window_);
        return ok();
    }
    // A server timestamp lets the window take the focus from another program.
    gtk_window_present_with_time(window_, gdk_x11_get_server_time(gdk_window));
    return ok();
}

Result<bool> OverlayWindow::is_visible() {
    return shown_;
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

}  // namespace kestro::gtk

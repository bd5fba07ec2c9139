#include "gtk_window.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
// Xlib names a macro after our result type.
#undef Status

#include <optional>

#include "lib/focus_walk.hpp"

namespace kestro::gtk {

namespace {

// XWayland reports a compositor, but the desktop's own compositor ignores the opacity a hidden
// overlay relies on.
bool is_xwayland(GdkDisplay* display) {
    int opcode = 0, event_base = 0, error_base = 0;
    return XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "XWAYLAND", &opcode, &event_base,
                           &error_base) != 0;
}

}  // namespace

OverlayWindow::OverlayWindow(GtkWindow* window, Backdrop* backdrop)
    : window_(window),
      backdrop_(backdrop),
      x11_(GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))),
      xwayland_(x11_ && is_xwayland(gtk_widget_get_display(GTK_WIDGET(window)))),
      skip_taskbar_(gtk_window_get_skip_taskbar_hint(window) != 0),
      screen_(gtk_widget_get_screen(GTK_WIDGET(window))) {
    if (x11_) gdk_window_add_filter(nullptr, &OverlayWindow::drop_grab_focus, nullptr);
    screen_handler_ = g_signal_connect(screen_, "composited-changed",
                                       G_CALLBACK(&OverlayWindow::on_composited_changed), this);
    destroy_handler_ =
        g_signal_connect(window_, "destroy", G_CALLBACK(&OverlayWindow::on_destroy), this);
    rest();
}

OverlayWindow::~OverlayWindow() {
    if (window_) g_signal_handler_disconnect(window_, destroy_handler_);
    g_signal_handler_disconnect(screen_, screen_handler_);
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
    if (!shown_) {
        remember_focus();
        if (backdrop_) backdrop_->before_show();
    }
    shown_ = true;
    if (ghost_) set_ghost(false);
    gtk_widget_show(GTK_WIDGET(window_));
    return ok();
}

Status OverlayWindow::hide() {
    const bool was_shown = shown_;
    shown_ = false;
    rest();
    if (was_shown && ghost_) give_focus_back();
    if (backdrop_) backdrop_->after_hide();
    return ok();
}

// A hidden overlay stays mapped, invisible and out of every way: the page keeps drawing while
// hidden, so a show has nothing to lay out or paint afresh. Through XWayland the desktop's own
// compositor may ignore what makes it invisible, so there it is unmapped.
void OverlayWindow::rest() {
    auto* widget = GTK_WIDGET(window_);
    if (x11_ && !xwayland_) {
        set_ghost(true);
        if (gtk_widget_get_visible(widget)) return;
        gtk_widget_show(widget);
        // The page lays out at the size it will be shown at; a failure waits for the show's own.
        (void)maximize();
        return;
    }
    gtk_widget_hide(widget);
    if (ghost_) set_ghost(false);
}

void OverlayWindow::set_ghost(bool on) {
    ghost_ = on;
    auto* widget = GTK_WIDGET(window_);
    // The toolkit paints a translucent window's opacity into its pixels; the compositor is told
    // as well, so it skips the window and others can see that it is hidden.
    gtk_widget_set_opacity(widget, on ? 0.0 : 1.0);
    if (auto* gdk_window = gtk_widget_get_window(widget))
        gdk_window_set_opacity(gdk_window, on ? 0.0 : 1.0);
    gtk_window_set_accept_focus(window_, !on);
    gtk_window_set_focus_on_map(window_, !on);
    gtk_window_set_skip_taskbar_hint(window_, on || skip_taskbar_);
    gtk_window_set_skip_pager_hint(window_, on);
    // An empty input shape lets every click through to what lies below.
    cairo_region_t* nothing = on ? cairo_region_create() : nullptr;
    gtk_widget_input_shape_combine_region(widget, nothing);
    if (nothing) cairo_region_destroy(nothing);
    set_on_screen(!on || gdk_screen_is_composited(screen_));
}

// With nobody blending, a mapped window's pixels cover the desktop: an empty shape leaves none of
// them on screen. It is set behind the toolkit's back, which would otherwise stop painting the
// window, and with it the page.
void OverlayWindow::set_on_screen(bool on) {
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!x11_ || !gdk_window) return;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
    const ::Window id = GDK_WINDOW_XID(gdk_window);
    if (on) {
        XShapeCombineMask(display, id, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        XShapeCombineRectangles(display, id, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
}

void OverlayWindow::remember_focus() {
    previous_focus_ = 0;
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    if (focused != PointerRoot && focused != None && focused != GDK_WINDOW_XID(gdk_window))
        previous_focus_ = focused;
}

// An unmapped window's focus goes back through the window manager; one that stays mapped keeps
// it, so it is handed back to the window that had it before the show, or to the pointer's.
void OverlayWindow::give_focus_back() {
    const auto focused = has_focus();
    if (!focused.ok() || !focused.value()) return;
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Time now = gdk_x11_get_server_time(gdk_window);
    if (previous_focus_) {
        // That window may be gone or unmapped by now.
        gdk_x11_display_error_trap_push(gdk_display);
        XSetInputFocus(display, previous_focus_, RevertToPointerRoot, now);
        if (gdk_x11_display_error_trap_pop(gdk_display) == 0) return;
    }
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, now);
}

void OverlayWindow::on_composited_changed(GdkScreen*, gpointer self_ptr) {
    auto* self = static_cast<OverlayWindow*>(self_ptr);
    if (self->window_ && !self->shown_) self->rest();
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
    skip_taskbar_ = skip;
    gtk_window_set_skip_taskbar_hint(window_, skip || ghost_);
    return ok();
}

Status OverlayWindow::move_to(int x, int y) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    gtk_window_unmaximize(window_);
    gtk_window_move(window_, x / scale, y / scale);
    return ok();
}

}  // namespace kestro::gtk

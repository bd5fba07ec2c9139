#include "gtk_backdrop.hpp"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

namespace kestro::gtk {

Backdrop::Backdrop(GtkWidget* window) : window_(window), screen_(gtk_widget_get_screen(window)) {
    // Connected before the window's own handler runs, so the page draws on a clean frame.
    draw_handler_ = g_signal_connect(window_, "draw", G_CALLBACK(&Backdrop::on_draw), this);
    destroy_handler_ =
        g_signal_connect(window_, "destroy", G_CALLBACK(&Backdrop::on_destroy), this);
    screen_handler_ = g_signal_connect(screen_, "composited-changed",
                                       G_CALLBACK(&Backdrop::on_composited_changed), this);
}

Backdrop::~Backdrop() {
    if (window_) {
        g_signal_handler_disconnect(window_, draw_handler_);
        g_signal_handler_disconnect(window_, destroy_handler_);
    }
    g_signal_handler_disconnect(screen_, screen_handler_);
    remove_cover();
    after_hide();
}

void Backdrop::before_show() {
    remove_cover();
    after_hide();
    // Only X11 lacks translucency without a compositor; elsewhere the desktop shows through.
    if (!window_ || !GDK_IS_X11_SCREEN(screen_) || gdk_screen_is_composited(screen_)) return;
    auto* own = gtk_widget_get_window(window_);
    auto* display = gdk_screen_get_display(screen_);
    auto* monitor = own ? gdk_display_get_monitor_at_window(display, own)
                        : gdk_display_get_primary_monitor(display);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_screen_get_root_window(screen_), area.x,
                                                   area.y, area.width, area.height);
    if (!pixels) return;
    desktop_ = gdk_cairo_surface_create_from_pixbuf(pixels, gdk_monitor_get_scale_factor(monitor),
                                                    nullptr);
    g_object_unref(pixels);
    area_ = area;
    if (own) fill_uncovered(own);
}

// The server fills what it uncovers of a window with the window's background until the toolkit
// has drawn there (a frame later or more): the copy, so that nothing flashes.
void Backdrop::fill_uncovered(GdkWindow* own) {
    const int scale = gdk_window_get_scale_factor(own);
    const unsigned long pixmap =
        copy_pixmap(own, gdk_window_get_visual(own), gdk_window_get_width(own) * scale,
                    gdk_window_get_height(own) * scale);
    if (!pixmap) return;
    // The window keeps the pixmap as long as it is its background.
    Display* display = GDK_SCREEN_XDISPLAY(screen_);
    XSetWindowBackgroundPixmap(display, GDK_WINDOW_XID(own), pixmap);
    XFreePixmap(display, pixmap);
}

unsigned long Backdrop::copy_pixmap(GdkWindow* at, GdkVisual* visual, int width, int height) const {
    if (width <= 0 || height <= 0 || !visual) return 0;
    Display* display = GDK_SCREEN_XDISPLAY(screen_);
    const int scale = gdk_window_get_scale_factor(at);
    const Pixmap pixmap =
        XCreatePixmap(display, GDK_WINDOW_XID(at), width, height, gdk_visual_get_depth(visual));
    cairo_surface_t* target =
        cairo_xlib_surface_create(display, pixmap, GDK_VISUAL_XVISUAL(visual), width, height);
    cairo_surface_set_device_scale(target, scale, scale);
    cairo_t* cr = cairo_create(target);
    paint_copy(cr, at);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    return pixmap;
}

// An unmapping window uncovers the window manager's frame around it, which the manager repaints
// in its own colour (black) as the focus leaves, and shows until it takes the frame down a few
// frames later. The fade's last frame is the copy, so a window showing the copy, above it all and
// out of the window manager's hands, lets the hide go from the fade straight to the desktop. It
// takes no input, and goes once the frame is down.
void Backdrop::before_hide() {
    auto* own = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!desktop_ || !own || !GDK_IS_X11_WINDOW(own)) return;
    remove_cover();
    Display* display = GDK_SCREEN_XDISPLAY(screen_);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, GDK_WINDOW_XID(own), &root, &parent, &children, &count)) return;
    if (children) XFree(children);
    // Without a window manager's frame nothing is uncovered but the desktop.
    if (parent == root) return;
    int x = 0, y = 0;
    gdk_window_get_origin(own, &x, &y);
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TEMP;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.x = x;
    attributes.y = y;
    attributes.width = gdk_window_get_width(own);
    attributes.height = gdk_window_get_height(own);
    attributes.visual = gdk_screen_get_system_visual(screen_);
    cover_ = gdk_window_new(gdk_screen_get_root_window(screen_), &attributes,
                            GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    const int scale = gdk_window_get_scale_factor(own);
    const unsigned long pixmap =
        copy_pixmap(own, attributes.visual, attributes.width * scale, attributes.height * scale);
    if (!pixmap) {
        remove_cover();
        return;
    }
    XSetWindowBackgroundPixmap(display, GDK_WINDOW_XID(cover_), pixmap);
    XFreePixmap(display, pixmap);
    cairo_region_t* nothing = cairo_region_create();
    gdk_window_input_shape_combine_region(cover_, nothing, 0, 0);
    cairo_region_destroy(nothing);
    gdk_window_show(cover_);
    gdk_window_add_filter(own, &Backdrop::on_reparent, this);
    // Should the frame's end never be seen, the desktop comes back anyway.
    cover_timeout_ = g_timeout_add(500, &Backdrop::on_cover_timeout, this);
}

// The window manager hands an unmapped window back to the desktop's root once it has taken its
// frame down.
GdkFilterReturn Backdrop::on_reparent(GdkXEvent* native, GdkEvent*, gpointer self_ptr) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type == ReparentNotify &&
        event->xreparent.parent == DefaultRootWindow(event->xreparent.display)) {
        static_cast<Backdrop*>(self_ptr)->remove_cover();
    }
    return GDK_FILTER_CONTINUE;
}

gboolean Backdrop::on_cover_timeout(gpointer self_ptr) {
    auto* self = static_cast<Backdrop*>(self_ptr);
    self->cover_timeout_ = 0;
    self->remove_cover();
    return G_SOURCE_REMOVE;
}

void Backdrop::remove_cover() {
    if (cover_timeout_) g_source_remove(cover_timeout_);
    cover_timeout_ = 0;
    if (!cover_) return;
    if (auto* own = window_ ? gtk_widget_get_window(window_) : nullptr)
        gdk_window_remove_filter(own, &Backdrop::on_reparent, this);
    gdk_window_destroy(cover_);
    cover_ = nullptr;
}

void Backdrop::paint_copy(cairo_t* cr, GdkWindow* own) const {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (desktop_) {
        int x = 0, y = 0;
        gdk_window_get_origin(own, &x, &y);
        // Outside the copy the source is transparent, so those pixels are cleared too.
        cairo_set_source_surface(cr, desktop_, area_.x - x, area_.y - y);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
    cairo_paint(cr);
    cairo_restore(cr);
}

void Backdrop::after_hide() {
    if (!desktop_) return;
    cairo_surface_destroy(desktop_);
    desktop_ = nullptr;
    auto* own = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (own && GDK_IS_X11_WINDOW(own))
        XSetWindowBackgroundPixmap(GDK_SCREEN_XDISPLAY(screen_), GDK_WINDOW_XID(own), None);
}

gboolean Backdrop::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self_ptr) {
    static_cast<Backdrop*>(self_ptr)->paint_copy(cr, gtk_widget_get_window(widget));
    return FALSE;
}

void Backdrop::on_composited_changed(GdkScreen*, gpointer self_ptr) {
    auto* self = static_cast<Backdrop*>(self_ptr);
    // A compositor that arrives makes the copy needless; one that leaves takes effect at the next
    // show, since the desktop under a shown overlay can't be copied.
    if (gdk_screen_is_composited(self->screen_)) self->after_hide();
    if (self->window_) gtk_widget_queue_draw(self->window_);
}

void Backdrop::on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<Backdrop*>(self_ptr);
    self->remove_cover();
    self->window_ = nullptr;
    self->after_hide();
}

}  // namespace kestro::gtk

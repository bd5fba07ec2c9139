#include "gtk_backdrop.hpp"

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
    after_hide();
}

void Backdrop::before_show() {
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
}

void Backdrop::after_hide() {
    if (desktop_) cairo_surface_destroy(desktop_);
    desktop_ = nullptr;
}

gboolean Backdrop::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self_ptr) {
    auto* self = static_cast<Backdrop*>(self_ptr);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    auto* own = gtk_widget_get_window(widget);
    if (self->desktop_ && own) {
        int x = 0, y = 0;
        gdk_window_get_origin(own, &x, &y);
        // Outside the copy the source is transparent, so those pixels are cleared too.
        cairo_set_source_surface(cr, self->desktop_, self->area_.x - x, self->area_.y - y);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
    cairo_paint(cr);
    cairo_restore(cr);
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
    self->window_ = nullptr;
    self->after_hide();
}

}  // namespace kestro::gtk

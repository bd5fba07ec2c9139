#pragma once
// What the overlay window shows behind the page. The window is app-paintable with an alpha
// channel, so nothing clears it between frames: every frame starts here, fully transparent, or,
// on an X screen without a compositing manager (where alpha means nothing), as a copy of the
// desktop taken just before the window appeared.
#include <gtk/gtk.h>

namespace kestro::gtk {

class Backdrop {
  public:
    explicit Backdrop(GtkWidget* window);
    ~Backdrop();
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    // Call while the window is still hidden: without a compositor, copies the monitor it will
    // cover.
    void before_show();
    // Call while the window is still shown: without a compositor, lays the copy over the window
    // until the window manager has taken down the frame that its unmapping uncovers.
    void before_hide();
    // Drops the copy; the next show takes a fresh one.
    void after_hide();

  private:
    static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void on_composited_changed(GdkScreen* screen, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    void fill_uncovered(GdkWindow* own);
    // An X pixmap of `width` by `height` for `visual`, holding the copy as it lies under `at`.
    unsigned long copy_pixmap(GdkWindow* at, GdkVisual* visual, int width, int height) const;
    static GdkFilterReturn on_reparent(GdkXEvent* native, GdkEvent*, gpointer self);
    static gboolean on_cover_timeout(gpointer self);
    void remove_cover();
    // The copy where it lies under `own`, or nothing when there is none.
    void paint_copy(cairo_t* cr, GdkWindow* own) const;

    GtkWidget* window_;
    GdkScreen* screen_;
    gulong draw_handler_ = 0;
    gulong destroy_handler_ = 0;
    gulong screen_handler_ = 0;
    // The desktop under the window, and where it lies in root coordinates.
    cairo_surface_t* desktop_ = nullptr;
    GdkRectangle area_{};
    // The copy over the unmapping window, and the bound on how long it stays.
    GdkWindow* cover_ = nullptr;
    guint cover_timeout_ = 0;
};

}  // namespace kestro::gtk

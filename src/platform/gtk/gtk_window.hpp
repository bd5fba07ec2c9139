#pragma once
// The overlay window as the host's rules see it: show, hide, focus and place a GTK window.
#include <gtk/gtk.h>

#include "gtk_backdrop.hpp"
#include "platform/platform.hpp"

namespace kestro::gtk {

class OverlayWindow : public platform::Window {
  public:
    // `backdrop` is null for an opaque window.
    OverlayWindow(GtkWindow* window, Backdrop* backdrop);
    ~OverlayWindow() override;
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;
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
    static void on_destroy(GtkWidget* widget, gpointer self);
    void remember_focus();
    void give_focus_back();

    // Null once the window is gone.
    GtkWindow* window_;
    Backdrop* backdrop_;
    bool x11_;
    // Shown as the host's rules see it.
    bool shown_ = false;
    // The window that had the keyboard before the latest show; 0 for none.
    unsigned long previous_focus_ = 0;
    GdkScreen* screen_;
    gulong destroy_handler_ = 0;
};

}  // namespace kestro::gtk

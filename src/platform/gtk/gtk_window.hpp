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
    static void on_composited_changed(GdkScreen* screen, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    // Puts the hidden window away: unmapped, or mapped but invisible (a ghost).
    void rest();
    void set_ghost(bool on);
    void set_on_screen(bool on);
    void remember_focus();
    void give_focus_back();

    // Null once the window is gone.
    GtkWindow* window_;
    Backdrop* backdrop_;
    bool x11_;
    bool xwayland_;
    // What the host asked for; a ghost always skips the taskbar.
    bool skip_taskbar_;
    // Shown as the host's rules see it; a ghost is mapped but hidden.
    bool shown_ = false;
    bool ghost_ = false;
    unsigned long previous_focus_ = 0;
    GdkScreen* screen_;
    gulong screen_handler_ = 0;
    gulong destroy_handler_ = 0;
};

}  // namespace kestro::gtk

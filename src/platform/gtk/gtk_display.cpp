#include "gtk_display.hpp"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
// Xlib names a macro after our result type.
#undef Status

#include <cstdlib>
#include <string>

namespace kestro::gtk {

Status use_x_server() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        return fail(
            "no X server: DISPLAY is not set. Kestro needs X11, or XWayland on a Wayland desktop");
    }
    Display* display = XOpenDisplay(name);
    if (!display) {
        return fail("no X server could be reached at DISPLAY=" + std::string(name) +
                    ". Kestro needs X11, or XWayland on a Wayland desktop");
    }
    XCloseDisplay(display);
    gdk_set_allowed_backends("x11");
    return ok();
}

}  // namespace kestro::gtk

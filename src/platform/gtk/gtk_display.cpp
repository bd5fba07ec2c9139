#include "gtk_display.hpp"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
// Xlib names a macro after our result type.
#undef Status

#include <cstdlib>
#include <string>

namespace kestro::gtk {

Status start_toolkit() {
#if KESTRO_AUTOMATION
    // Tests run the program straight on a Wayland compositor, to see every X11-only part step
    // aside there.
    if (std::getenv("KESTRO_TEST_NATIVE_WAYLAND")) {
        gdk_set_allowed_backends("wayland");
        if (!gtk_init_check(nullptr, nullptr)) return fail("no Wayland display");
        return ok();
    }
#endif
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        return fail(
            "no X server: DISPLAY is not set. Kestro needs X11, or XWayland on a Wayland desktop");
    }
    Display* probe = XOpenDisplay(name);
    if (!probe) {
        return fail("no X server could be reached at DISPLAY=" + std::string(name) +
                    ". Kestro needs X11, or XWayland on a Wayland desktop");
    }
    gdk_set_allowed_backends("x11");
    // The probe stays connected until the toolkit has its own connection: an X server whose
    // last client leaves resets, and refuses new clients meanwhile.
    const bool started = gtk_init_check(nullptr, nullptr);
    XCloseDisplay(probe);
    if (!started) return fail("the X server at DISPLAY=" + std::string(name) + " refused us");
    return ok();
}

}  // namespace kestro::gtk

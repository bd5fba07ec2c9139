// Puts a checkered wallpaper on the X display the way desktop wallpaper setters do: as the root
// window's background and as _XROOTPMAP_ID, which compositing managers paint below all windows.
// Usage: kestro-test-wallpaper TILE RRGGBB RRGGBB
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TILE RRGGBB RRGGBB\n", argv[0]);
        return 2;
    }
    const int tile = std::atoi(argv[1]);
    const unsigned long colours[2] = {std::strtoul(argv[2], nullptr, 16),
                                      std::strtoul(argv[3], nullptr, 16)};
    Display* display = XOpenDisplay(nullptr);
    if (!display || tile <= 0) return 1;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    const Pixmap pixmap =
        XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    for (int y = 0; y < height; y += tile) {
        for (int x = 0; x < width; x += tile) {
            XSetForeground(display, gc, colours[(x / tile + y / tile) % 2]);
            XFillRectangle(display, pixmap, gc, x, y, tile, tile);
        }
    }
    XFreeGC(display, gc);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        XChangeProperty(display, root, XInternAtom(display, name, False), XA_PIXMAP, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pixmap), 1);
    }
    // The pixmap outlives this client, as a wallpaper must.
    XSetCloseDownMode(display, RetainPermanent);
    XCloseDisplay(display);
    return 0;
}

// Watches one screen pixel through the X server, as a user's eye would, to time the program from
// outside. Two uses:
//   pixel_probe toggle COUNT X Y   presses Ctrl+Shift+K through XTest COUNT times, each time timing
//                                  the press to the first changed pixel and to the pixel's last
//                                  change before it holds still; then presses again to hide and
//                                  waits for the old pixel. One line per show:
//                                  "show FIRST_MS SETTLED_MS FOCUSED_MS", or "show none" when the
//                                  screen did not change within the wait; FOCUSED_MS is when the
//                                  window manager made another window active ("none" if it
//                                  didn't before the pixel settled).
//   pixel_probe watch X Y          prints "ready", then wall-clock times in milliseconds: the
//                                  first window the window manager makes active, "focused
//                                  EPOCH_MS", and the pixel's first change, "changed EPOCH_MS" (it
//                                  ends there, or when the pixel stays unchanged for the wait
//                                  after the focus).
//   pixel_probe trace X Y MS       prints "ready", then every value the pixel takes in the next MS
//                                  milliseconds, one "pixel RRGGBB" line each, the first included.
// The pixel is read with XGetImage every 0.25 ms.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollEvery = std::chrono::microseconds(250);
// A pixel that holds still this long has settled: longer than any frame gap of an animation.
constexpr auto kStillFor = std::chrono::milliseconds(300);
constexpr auto kGiveUpAfter = std::chrono::seconds(5);
// A busy machine may take long to hide; a hide never seen ends the run.
constexpr auto kHideGiveUpAfter = std::chrono::seconds(20);
// Longer than the page's fade-out, so that the next press finds the window hidden; a show that
// changed nothing gives no sign of its hide, so it gets longer.
constexpr auto kAfterHide = std::chrono::milliseconds(600);
constexpr auto kAfterUnseenHide = std::chrono::milliseconds(2000);

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Probe {
    Display* display;
    Window root;
    int x;
    int y;
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);

    // The window the window manager calls active, or None.
    Window active_window() const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        Window window = None;
        if (XGetWindowProperty(display, root, active, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &left, &data) == Success &&
            data && count == 1 && format == 32)
            window = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return window;
    }

    unsigned long pixel() const {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0UL;
        unsigned long value = XGetPixel(image, 0, 0) & 0xffffffUL;
        XDestroyImage(image);
        return value;
    }

    void press_shortcut() const {
        const KeySym keys[] = {XK_Control_L, XK_Shift_L, XK_k};
        for (KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
        for (int i = 2; i >= 0; --i)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), False, 0);
        XFlush(display);
    }

    /** Polls until the pixel differs from `from`; the moment it was first seen different. */
    std::optional<Clock::time_point> wait_change(unsigned long from,
                                                 const std::function<void()>& each_poll) const {
        const auto deadline = Clock::now() + kGiveUpAfter;
        while (Clock::now() < deadline) {
            each_poll();
            if (pixel() != from) return Clock::now();
            std::this_thread::sleep_for(kPollEvery);
        }
        return std::nullopt;
    }

    /** Polls until the pixel holds still; the moment of its last change (or `since`). */
    Clock::time_point wait_still(
        Clock::time_point since, const std::function<void()>& each_poll = [] {}) const {
        unsigned long last = pixel();
        auto changed_at = since;
        const auto deadline = Clock::now() + kGiveUpAfter;
        while (Clock::now() - changed_at < kStillFor && Clock::now() < deadline) {
            each_poll();
            std::this_thread::sleep_for(kPollEvery);
            const unsigned long now = pixel();
            if (now != last) {
                last = now;
                changed_at = Clock::now();
            }
        }
        return changed_at;
    }

    /** Polls until the pixel is `value` again and holds still. */
    bool wait_back_to(unsigned long value) const {
        const auto deadline = Clock::now() + kHideGiveUpAfter;
        while (Clock::now() < deadline) {
            if (pixel() == value) {
                wait_still(Clock::now());
                if (pixel() == value) return true;
            }
            std::this_thread::sleep_for(kPollEvery);
        }
        return false;
    }
};

int toggle(const Probe& probe, int count) {
    for (int i = 0; i < count; ++i) {
        const unsigned long before = probe.pixel();
        const Window active_before = probe.active_window();
        std::optional<Clock::time_point> focused;
        const auto watch_focus = [&] {
            if (!focused && probe.active_window() != active_before) focused = Clock::now();
        };
        const auto pressed = Clock::now();
        probe.press_shortcut();
        const auto first = probe.wait_change(before, watch_focus);
        if (first) {
            const auto settled = probe.wait_still(*first, watch_focus);
            std::printf("show %.2f %.2f ", ms_between(pressed, *first),
                        ms_between(pressed, settled));
            if (focused)
                std::printf("%.2f\n", ms_between(pressed, *focused));
            else
                std::printf("none\n");
        } else {
            std::printf("show none\n");
        }
        std::fflush(stdout);
        probe.press_shortcut();
        if (!probe.wait_back_to(before)) {
            std::fprintf(stderr, "pixel_probe: hide %d did not bring the old pixel back\n", i + 1);
            return 1;
        }
        std::this_thread::sleep_for(first ? kAfterHide : kAfterUnseenHide);
    }
    return 0;
}

double epoch_ms() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

int watch(const Probe& probe) {
    const Window active_before = probe.active_window();
    const unsigned long before = probe.pixel();
    std::printf("ready\n");
    std::fflush(stdout);
    // A window shown to the user becomes the active one. A map alone says little: the toolkit and
    // the web engine map windows of their own while they start, and a hidden overlay may stay
    // mapped.
    std::optional<Clock::time_point> focused;
    while (!focused || Clock::now() - *focused < kGiveUpAfter) {
        if (!focused) {
            const Window now = probe.active_window();
            if (now != None && now != active_before) {
                focused = Clock::now();
                std::printf("focused %.2f\n", epoch_ms());
                std::fflush(stdout);
            }
        }
        if (probe.pixel() != before) {
            std::printf("changed %.2f\n", epoch_ms());
            return 0;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return 1;
}

int trace(const Probe& probe, int ms) {
    std::printf("ready\n");
    std::fflush(stdout);
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    unsigned long last = ~0UL;
    while (Clock::now() < end) {
        const unsigned long now = probe.pixel();
        if (now != last) {
            std::printf("pixel %06lx\n", now);
            std::fflush(stdout);
            last = now;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool toggling = mode == "toggle" && argc == 5;
    const bool tracing = mode == "trace" && argc == 5;
    if (!toggling && !tracing && !(mode == "watch" && argc == 4)) {
        std::fprintf(stderr,
                     "usage: pixel_probe toggle COUNT X Y | pixel_probe watch X Y | "
                     "pixel_probe trace X Y MS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "pixel_probe: cannot open the display\n");
        return 1;
    }
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "pixel_probe: the X server has no XTest\n");
        return 1;
    }
    const int at = toggling ? 3 : 2;
    const Probe probe{display, DefaultRootWindow(display), std::atoi(argv[at]),
                      std::atoi(argv[at + 1])};
    const int result = toggling  ? toggle(probe, std::atoi(argv[2]))
                       : tracing ? trace(probe, std::atoi(argv[4]))
                                 : watch(probe);
    XCloseDisplay(display);
    return result;
}

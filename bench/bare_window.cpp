// The floor of bench/toggle.sh: a bare GTK window that the same global shortcut shows and hides.
// Prints the wall-clock time in milliseconds of the first frame drawn after each show.
#include <gtk/gtk.h>

#include <cstdio>

#include "generated/protocol_table.hpp"
#include "platform/gtk/gtk_shortcuts.hpp"

namespace {

// Handed by address to the draw handler and captured by the shortcut callback, so it must outlive
// gtk_main. A show raises `showing` and the next draw clears it, which gives one frame line per
// show however often the window repaints.
struct Bare {
    GtkWidget* window = nullptr;
    bool showing = false;
};

gboolean on_draw(GtkWidget*, cairo_t* cairo, gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    cairo_set_source_rgb(cairo, 0.1, 0.1, 0.12);
    cairo_paint(cairo);
    if (bare->showing) {
        bare->showing = false;
        // g_get_real_time counts microseconds since the epoch, so 1500 prints as 1.5.
        std::printf("frame %.1f\n", static_cast<double>(g_get_real_time()) / 1000.0);
        std::fflush(stdout);
    }
    // TRUE ends the emission: the default handler does not draw over the colour.
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    Bare bare;
    bare.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(bare.window), "Bare");
    gtk_window_set_decorated(GTK_WINDOW(bare.window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(bare.window), 1920, 1080);
    gtk_widget_set_app_paintable(bare.window, TRUE);
    g_signal_connect(bare.window, "draw", G_CALLBACK(on_draw), &bare);
    kestro::gtk::Shortcuts shortcuts([&bare](bool pressed) {
        // The release reports here too; acting on it would undo the press.
        if (!pressed) return;
        auto* window = GTK_WINDOW(bare.window);
        if (gtk_widget_get_visible(bare.window)) {
            gtk_widget_hide(bare.window);
            return;
        }
        // Raised before the show, so that the very first draw finds it set.
        bare.showing = true;
        gtk_widget_show(bare.window);
        gtk_window_maximize(window);
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    });
    if (auto registered = shortcuts.register_shortcut(kestro::protocol::kDefaultShortcut);
        !registered) {
        std::fprintf(stderr, "%s\n", registered.error().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    gtk_main();
    return 0;
}

// The reference of the show figures in bench/outside.ts: a bare WebKitGTK window whose page is only
// the overlay's shell, with its look (#0000008c over the whole window) and its entrance (fade in
// from 0 and shrink from 1.1 to 1 over .35 s, started on the frame after the window has the focus),
// shown and hidden by the same key through a plain X key grab. Two ways to hide:
//   reference_window map    unmaps the window once the fade-out is over; each show maps it
//   reference_window keep   keeps the window mapped, the shell faded out and the focus given away
// Prints "ready" once the page has loaded (and, kept mapped, the window is up).
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib names a macro after our result type.
#undef Status

#include <cstdio>
#include <cstring>

#include "generated/protocol_table.hpp"
#include "platform/gtk/gtk_shortcuts.hpp"

namespace {

constexpr char kPage[] = R"(<!doctype html><html><head><style>
html, body { margin: 0; background: transparent; }
.shell {
  height: 100vh;
  background: #0000008c;
  opacity: 0;
  transform: scale(1.1);
  transition: opacity .35s cubic-bezier(.16, 1, .3, 1), transform .35s cubic-bezier(.16, 1, .3, 1);
}
.shell.visible { opacity: 1; transform: none; }
</style></head><body><div class="shell"></div><script>
const shell = document.querySelector(".shell");
function show() { requestAnimationFrame(() => shell.classList.add("visible")); }
function hide() { shell.classList.remove("visible"); }
// The host ends a hide once the fade's last look has been drawn.
shell.addEventListener("transitionend", (event) => {
  if (event.propertyName !== "opacity" || shell.classList.contains("visible")) return;
  requestAnimationFrame(() => requestAnimationFrame(() => webkit.messageHandlers.hidden.postMessage(0)));
});
</script></body></html>)";

struct Reference {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool keep_mapped = false;
    bool shown = false;
};

void run(Reference& reference, const char* script) {
    webkit_web_view_evaluate_javascript(reference.view, script, -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
    g_object_unref(stream);
}

// App-paintable with an alpha channel: each frame starts fully transparent, as the overlay's does.
gboolean on_draw(GtkWidget*, cairo_t* cairo, gpointer) {
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cairo, 0, 0, 0, 0);
    cairo_paint(cairo);
    return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto& reference = *static_cast<Reference*>(data);
    if (reference.shown) run(reference, "show()");
    return FALSE;
}

void present(Reference& reference) {
    GdkWindow* window = gtk_widget_get_window(reference.window);
    gtk_window_present_with_time(GTK_WINDOW(reference.window), gdk_x11_get_server_time(window));
}

void on_hidden(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    auto& reference = *static_cast<Reference*>(data);
    if (reference.shown) return;
    if (!reference.keep_mapped) {
        gtk_widget_hide(reference.window);
        return;
    }
    // Kept mapped, the window gives the keyboard away, so that the next show gains it again.
    Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(reference.window));
    XSetInputFocus(display, DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
    XFlush(display);
}

void toggle(Reference& reference) {
    if (reference.shown) {
        reference.shown = false;
        run(reference, "hide()");
        return;
    }
    reference.shown = true;
    if (!reference.keep_mapped) {
        gtk_widget_show(reference.window);
        gtk_window_maximize(GTK_WINDOW(reference.window));
    }
    // A window manager may have handed the kept window the keyboard back while it was hidden.
    if (gtk_window_is_active(GTK_WINDOW(reference.window))) run(reference, "show()");
    present(reference);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& reference = *static_cast<Reference*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (reference.keep_mapped) {
        // Up from the start, without taking the keyboard.
        gtk_window_set_focus_on_map(GTK_WINDOW(reference.window), FALSE);
        gtk_widget_show(reference.window);
        gtk_window_maximize(GTK_WINDOW(reference.window));
    }
    std::printf("ready\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const bool keep = argc == 2 && std::strcmp(argv[1], "keep") == 0;
    if (argc != 2 || (!keep && std::strcmp(argv[1], "map") != 0)) {
        std::fprintf(stderr, "usage: reference_window map|keep\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    Reference reference;
    reference.keep_mapped = keep;
    auto* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "reference", serve, nullptr, nullptr);
    auto* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "hidden");
    g_signal_connect(content, "script-message-received::hidden", G_CALLBACK(on_hidden), &reference);
    reference.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    g_object_unref(content);
    // As the overlay's web view: the engine composites, over a clear background.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(reference.view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(reference.view, &clear);

    reference.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(reference.window);
    gtk_window_set_title(window, "Reference");
    gtk_window_set_default_size(window, 1920, 1080);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    if (auto* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(reference.window))) {
        gtk_widget_set_visual(reference.window, visual);
    }
    gtk_widget_set_app_paintable(reference.window, TRUE);
    g_signal_connect(reference.window, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(reference.window, "focus-in-event", G_CALLBACK(on_focus_in), &reference);
    gtk_container_add(GTK_CONTAINER(reference.window), GTK_WIDGET(reference.view));
    gtk_widget_show(GTK_WIDGET(reference.view));
    gtk_widget_realize(reference.window);

    kestro::gtk::Shortcuts shortcuts([&reference](bool pressed) {
        if (pressed) toggle(reference);
    });
    if (auto registered = shortcuts.register_shortcut(kestro::protocol::kDefaultShortcut);
        !registered) {
        std::fprintf(stderr, "%s\n", registered.error().c_str());
        return 1;
    }
    g_signal_connect(reference.view, "load-changed", G_CALLBACK(on_load), &reference);
    webkit_web_view_load_uri(reference.view, "reference://page/");
    gtk_main();
    return 0;
}

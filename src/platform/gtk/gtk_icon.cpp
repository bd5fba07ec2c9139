/*
 * Decodes the built-in PNG for the program's windows, and writes the same bytes to a file for
 * users that need a path. Both functions copy the error text before freeing the error, and fall
 * back to a fixed message when the failing step set none.
 */
#include "gtk_icon.hpp"

#include <gtk/gtk.h>

#include <cstddef>

#include "lib/config.hpp"

namespace kestro::gtk {

extern const unsigned char kProgramIconPng[];
extern const std::size_t kProgramIconPngSize;

Status set_default_icon() {
    auto* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    const bool loaded =
        loader && gdk_pixbuf_loader_write(loader, kProgramIconPng, kProgramIconPngSize, &error) &&
        gdk_pixbuf_loader_close(loader, &error);
    std::string message = error ? error->message : "the program icon could not be read";
    g_clear_error(&error);
    // GTK takes its own reference to the picture, which belongs to the loader released next.
    if (loaded) gtk_window_set_default_icon(gdk_pixbuf_loader_get_pixbuf(loader));
    if (loader) g_object_unref(loader);
    if (!loaded) return fail(message);
    return ok();
}

Result<std::string> icon_folder() {
    // The runtime folder is private to the user and emptied at logout.
    const std::string identifier(config::kIdentifier);
    gchar* folder =
        g_build_filename(g_get_user_runtime_dir(), identifier.c_str(), "icons", nullptr);
    gchar* file = g_build_filename(folder, (std::string(kIconName) + ".png").c_str(), nullptr);
    GError* error = nullptr;
    // An existing folder counts as success, so each call writes the file afresh. A failure to make
    // the folder sets no GError and gets the fixed message.
    const bool written = g_mkdir_with_parents(folder, 0700) == 0 &&
                         g_file_set_contents(file, reinterpret_cast<const char*>(kProgramIconPng),
                                             static_cast<gssize>(kProgramIconPngSize), &error);
    std::string message = error ? error->message : "the icon folder could not be made";
    g_clear_error(&error);
    std::string path = folder;
    g_free(file);
    g_free(folder);
    if (!written) return fail(message);
    return path;
}

}  // namespace kestro::gtk

/*
 * Shows a save dialog without blocking and reports the outcome through a callback. save builds the
 * dialog and hands the callback over in a heap-allocated Pending; on_response takes both back,
 * releases them and passes on the path, or nothing when there is none.
 */
#include "gtk_file_dialog.hpp"

#include <memory>
#include <string>

namespace kestro::gtk {

namespace {

struct Pending {
    platform::SaveDialogDone done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        // An accepted choice without a local path gives null and is reported like a cancel.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = name;
            g_free(name);
        }
    }
    // Drops the reference save got on creation; the path is already copied, so the callback runs
    // with the dialog released.
    g_object_unref(dialog);
    pending->done(std::move(chosen));
}

}  // namespace

void FileDialogs::save(platform::SaveDialogRequest request, platform::SaveDialogDone done) {
    GtkWindow* parent = parent_ ? parent_() : nullptr;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    if (!request.file_name.empty()) {
        gtk_file_chooser_set_current_name(chooser, request.file_name.c_str());
    }
    for (const auto& filter : request.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            // An extension comes without its dot: "txt" becomes the pattern "*.txt".
            gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace kestro::gtk

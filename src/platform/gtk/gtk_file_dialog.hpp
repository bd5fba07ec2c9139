#pragma once
// The desktop's save dialog through GtkFileChooserNative: a portal dialog where the desktop offers
// one, GTK's own dialog otherwise, modal over the overlay window.
#include <gtk/gtk.h>

#include <functional>

#include "platform/platform.hpp"

namespace kestro::gtk {

class FileDialogs : public platform::FileDialogs {
  public:
    // `parent` gives the window the dialogs belong to at the time one opens; it may give null.
    explicit FileDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
    void save(platform::SaveDialogRequest request, platform::SaveDialogDone done) override;

  private:
    std::function<GtkWindow*()> parent_;
};

}  // namespace kestro::gtk

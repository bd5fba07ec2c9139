#pragma once
// GLib's, GTK's and WebKit's own records go to the program's log instead of standard error.
namespace kestro::gtk {

void route_glib_log();

}  // namespace kestro::gtk

#pragma once
// The display the program runs on. The global shortcut, the focus queries and the monitor list
// speak to an X server; on a Wayland desktop that is XWayland.
#include "lib/result.hpp"

namespace kestro::gtk {

// Starts the toolkit on the X server named by DISPLAY, even where it would pick Wayland. Fails,
// saying why, when no X server can be reached.
Status start_toolkit();

}  // namespace kestro::gtk

#pragma once
// The display the program runs on. The global shortcut, the focus queries and the monitor list
// speak to an X server; on a Wayland desktop that is XWayland.
#include "lib/result.hpp"

namespace kestro::gtk {

// Before the toolkit starts: makes it use the X server named by DISPLAY, even where it would
// pick Wayland. Fails, saying why, when no X server can be reached.
Status use_x_server();

}  // namespace kestro::gtk

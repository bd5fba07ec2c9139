#pragma once
// The GTK 3 + WebKitGTK backend, on an X server (or XWayland).
#include <memory>

#include "platform/platform.hpp"

namespace kestro::gtk {

std::unique_ptr<platform::Backend> make_backend(platform::BackendEvents events);

}  // namespace kestro::gtk

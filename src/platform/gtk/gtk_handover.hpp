#pragma once
// The running instance's side of the single-instance rule: the socket the launcher opened is
// watched on the main loop, and each complete hand-over calls back there and is answered.
#include <functional>

#include "lib/instance/handover.hpp"

namespace kestro::gtk {

// Takes the lock and socket the launcher left open (nothing when started without it), and logs
// the launcher's notes. Call once, before anything spawns a process.
void take_handovers(std::function<void(const handover::Launch&)> on_launch);

}  // namespace kestro::gtk

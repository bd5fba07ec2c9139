#pragma once
// What a process must tidy before it replaces itself with a new start of its executable: its
// children would outlive the old program as zombies nobody reaps, and its descriptors would leak
// into the new one.
#include <chrono>

namespace kestro::restart_cleanup {

// Asks every child process to end, waits up to `grace` for all of them, kills the rest, and
// reaps every one.
void end_child_processes(std::chrono::milliseconds grace);

// Marks every descriptor above standard error close-on-exec.
void close_descriptors_on_exec();

}  // namespace kestro::restart_cleanup

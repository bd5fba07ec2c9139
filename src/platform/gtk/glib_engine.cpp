/*
 * Runs the main loop and turns closures into one-shot GLib sources. The first quit or restart ends
 * the loop and later ones are ignored; dispatch and after move each task to the heap, where the
 * source owns it.
 */
#include "glib_engine.hpp"

#include <memory>

namespace kestro::gtk {

namespace {

using Task = std::function<void()>;

gboolean run_once(gpointer task) {
    (*static_cast<Task*>(task))();
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, whether or not the task ran, so a task dropped
// unrun is freed too.
void drop_task(gpointer task) {
    delete static_cast<Task*>(task);
}

}  // namespace

GlibEngine::GlibEngine() : loop_(g_main_loop_new(nullptr, FALSE)) {}

GlibEngine::~GlibEngine() {
    g_main_loop_unref(loop_);
}

int GlibEngine::run() {
    ending_ = false;
    run_loop();
    if (restart_requested_ && restart_) return restart_();
    return exit_code_;
}

void GlibEngine::quit(int code) {
    if (ending_) return;
    ending_ = true;
    exit_code_ = code;
    quit_loop();
}

void GlibEngine::restart() {
    if (ending_) return;
    ending_ = true;
    restart_requested_ = true;
    quit_loop();
}

void GlibEngine::dispatch(std::function<void()> task) {
    // Adding a source to the default context is safe from any thread and wakes the loop.
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_once, new Task(std::move(task)), &drop_task);
}

void GlibEngine::after(std::chrono::milliseconds delay, std::function<void()> task) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &run_once,
                       new Task(std::move(task)), &drop_task);
}

}  // namespace kestro::gtk

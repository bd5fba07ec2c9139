#pragma once
// The engine on GLib's default main context: the loop the toolkit's events, timers and work
// posted from other threads all run on. Needs no display.
#include <glib.h>

#include <functional>

#include "platform/platform.hpp"

namespace kestro::gtk {

class GlibEngine : public platform::Engine {
  public:
    GlibEngine();
    ~GlibEngine() override;
    GlibEngine(const GlibEngine&) = delete;
    GlibEngine& operator=(const GlibEngine&) = delete;

    // Called once `run`'s loop has ended for a restart; its result is what `run` returns. Without
    // one, a restart ends the loop like `quit(0)`.
    void set_restart(std::function<int()> restart) { restart_ = std::move(restart); }

    int run() override;
    void quit(int code) override;
    void restart() override;
    void dispatch(std::function<void()> task) override;
    void after(std::chrono::milliseconds delay, std::function<void()> task) override;

  protected:
    // How the loop itself runs and ends; a toolkit with a loop of its own on the same context
    // puts it here.
    virtual void run_loop() { g_main_loop_run(loop_); }
    virtual void quit_loop() { g_main_loop_quit(loop_); }

  private:
    GMainLoop* loop_;
    std::function<int()> restart_;
    int exit_code_ = 0;
    // Set by the first quit or restart of a run: the first reason to end is the one that counts.
    bool ending_ = false;
    bool restart_requested_ = false;
};

}  // namespace kestro::gtk

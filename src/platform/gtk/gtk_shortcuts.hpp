#pragma once
// Global shortcuts as X11 key grabs (keybinder).
#include <functional>
#include <string>

#include "platform/platform.hpp"

namespace kestro::gtk {

class Shortcuts : public platform::GlobalShortcuts {
  public:
    explicit Shortcuts(std::function<void(bool pressed)> on_change);
    ~Shortcuts() override;
    Status register_shortcut(std::string_view accelerator) override;
    Status unregister_all() override;

  private:
    static void on_key(const char* keystring, void* self);
    std::function<void(bool)> on_change_;
    std::string bound_;  // in the toolkit's notation; empty when none
};

}  // namespace kestro::gtk

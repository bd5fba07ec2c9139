#include "gtk_shortcuts.hpp"

#include <keybinder.h>

#include "lib/accelerator.hpp"

namespace kestro::gtk {

Shortcuts::Shortcuts(std::function<void(bool)> on_change) : on_change_(std::move(on_change)) {
    // Without raw accelerators, combinations with Shift never fire.
    keybinder_set_use_cooked_accelerators(FALSE);
    keybinder_init();
}

Shortcuts::~Shortcuts() {
    (void)unregister_all();
}

void Shortcuts::on_key(const char*, void* self) {
    // Key grabs report presses only.
    static_cast<Shortcuts*>(self)->on_change_(true);
}

Status Shortcuts::register_shortcut(std::string_view text) {
    auto gtk_accelerator = accelerator::to_gtk(text);
    if (!gtk_accelerator) return Error{gtk_accelerator.error()};
    if (!bound_.empty()) (void)unregister_all();
    if (!keybinder_bind(gtk_accelerator.value().c_str(), &Shortcuts::on_key, this)) {
        return fail("the shortcut " + std::string(text) + " is already taken by another program");
    }
    bound_ = gtk_accelerator.value();
    return ok();
}

Status Shortcuts::unregister_all() {
    if (!bound_.empty()) {
        keybinder_unbind(bound_.c_str(), &Shortcuts::on_key);
        bound_.clear();
    }
    return ok();
}

}  // namespace kestro::gtk

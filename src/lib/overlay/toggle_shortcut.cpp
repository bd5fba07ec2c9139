/*
 * Keeps one global shortcut registered with the desktop service; `current_` remembers the last
 * combination that registered, so a pause or a refused change can bring it back.
 */
#include "lib/overlay/toggle_shortcut.hpp"

namespace kestro {

Status ToggleShortcut::change(std::string_view accelerator) {
    suspended_ = false;
    if (auto gone = service_.unregister_all(); !gone) return gone;
    auto registered = service_.register_shortcut(accelerator);
    if (registered) {
        current_ = accelerator;
        return registered;
    }
    // When the old combination is refused too, `current_` is emptied, so a later resume registers
    // nothing.
    if (!current_.empty() && !service_.register_shortcut(current_)) current_.clear();
    return registered;
}

Status ToggleShortcut::suspend(bool suspended) {
    if (suspended == suspended_) return ok();
    suspended_ = suspended;
    if (suspended) return service_.unregister_all();
    if (current_.empty()) return ok();
    return service_.register_shortcut(current_);
}

}  // namespace kestro

/*
 * Swaps the shortcut by clearing the service, then registering the new combination or, failing
 * that, the old one.
 */
#include "toggle_shortcut.hpp"

namespace kestro {

Status ToggleShortcut::change(std::string_view accelerator) {
    if (auto gone = service_.unregister_all(); !gone) return gone;
    auto registered = service_.register_shortcut(accelerator);
    if (registered) {
        current_ = accelerator;
        return registered;
    }
    // current_ still names the previous combination here.
    if (!current_.empty() && !service_.register_shortcut(current_)) current_.clear();
    return registered;
}

}  // namespace kestro

/*
 * Compares the change count at the request with the count when the wait ends, so no timer has to
 * be cancelled.
 */
#include "lib/overlay/hide_fallback.hpp"

#include "lib/log.hpp"
#include "lib/overlay/overlay.hpp"

namespace kestro {

void HideFallback::requested() {
    engine_.after(kHideFallbackWait, [this, seen = changes_] {
        if (changes_ != seen) return;
        log::warn("overlay", "the page did not answer a hide request; the host hides the window");
        overlay::hide_overlay(desktop_);
        // Counts the host's own hide as a change, so other waits still pending do nothing.
        settled();
        hidden_();
    });
}

}  // namespace kestro

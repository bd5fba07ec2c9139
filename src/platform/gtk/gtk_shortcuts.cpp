#include "gtk_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib names a macro after our result type.
#undef Status

#include <array>
#include <string>

#include "lib/overlay/accelerator.hpp"
#include "lib/overlay/key_grab.hpp"

namespace kestro::gtk {

namespace {

constexpr key_grab::LockMasks kLocks{LockMask, Mod2Mask};

struct Grab {
    unsigned keycode = 0;
    unsigned modifiers = 0;
};

// The key and the real modifiers that the X server reports for a combination.
Result<Grab> grab_for(std::string_view text, Display* display) {
    auto parsed = accelerator::parse(text);
    if (!parsed) return Error{parsed.error()};
    const auto& combination = parsed.value();
    std::string key = combination.key;
    if (key.empty()) {
        const char* name =
            gdk_keyval_name(gdk_keyval_to_lower(gdk_unicode_to_keyval(combination.character)));
        if (name) key = name;
    }
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse((combination.modifiers + key).c_str(), &keyval, &modifiers);
    const KeyCode keycode = keyval ? XKeysymToKeycode(display, keyval) : 0;
    if (keycode == 0) {
        return fail("\"" + std::string(text) + "\" cannot be used: no key of this keyboard types " +
                    (key.empty() ? "that character" : key));
    }
    // Super and the like are virtual modifiers: the server knows them as Mod1 to Mod5.
    gdk_keymap_map_virtual_modifiers(gdk_keymap_get_for_display(gdk_x11_lookup_xdisplay(display)),
                                     &modifiers);
    return Grab{keycode, static_cast<unsigned>(modifiers) &
                             (ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask)};
}

}  // namespace

Shortcuts::Shortcuts(std::function<void(bool)> on_change) : on_change_(std::move(on_change)) {
    root_ = gdk_get_default_root_window();
    // Only an X server delivers the grabbed keys.
    if (!GDK_IS_X11_WINDOW(root_)) return;
    gdk_window_add_filter(root_, &Shortcuts::on_event, this);
    // A held key then repeats presses only, so a repeat can be told from a new press.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(GDK_WINDOW_XDISPLAY(root_), True, &detectable);
}

Shortcuts::~Shortcuts() {
    (void)unregister_all();
    if (GDK_IS_X11_WINDOW(root_)) gdk_window_remove_filter(root_, &Shortcuts::on_event, this);
}

GdkFilterReturn Shortcuts::on_event(GdkXEvent* native, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<Shortcuts*>(self_ptr);
    const auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const bool pressed = event->type == KeyPress;
    // The modifiers may be let go before the key: its release counts whatever they are.
    if (self->keycode_ == 0 || event->xkey.keycode != self->keycode_ ||
        (pressed && !key_grab::matches(event->xkey.state, self->modifiers_, kLocks))) {
        return GDK_FILTER_CONTINUE;
    }
    // A held key repeats its press (without releases between, as asked for above): one press,
    // one toggle.
    if (pressed && self->held_) return GDK_FILTER_REMOVE;
    self->held_ = pressed;
    self->on_change_(pressed);
    return GDK_FILTER_REMOVE;
}

Status Shortcuts::register_shortcut(std::string_view text) {
    // Key grabs are the X server's; no other display can hold a system-wide shortcut for us.
    if (!GDK_IS_X11_WINDOW(root_)) return fail("global shortcuts need an X server");
    Display* display = GDK_WINDOW_XDISPLAY(root_);
    auto grab = grab_for(text, display);
    if (!grab) return Error{grab.error()};
    (void)unregister_all();
    auto* gdk_display = gdk_window_get_display(root_);
    // Another program holding the combination makes the server refuse the grab.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned modifiers : key_grab::variants(grab.value().modifiers, kLocks)) {
        XGrabKey(display, grab.value().keycode, modifiers, GDK_WINDOW_XID(root_), False,
                 GrabModeAsync, GrabModeAsync);
    }
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
        for (unsigned modifiers : key_grab::variants(grab.value().modifiers, kLocks)) {
            XUngrabKey(display, grab.value().keycode, modifiers, GDK_WINDOW_XID(root_));
        }
        return fail("the shortcut " + std::string(text) + " is already taken by another program");
    }
    keycode_ = grab.value().keycode;
    modifiers_ = grab.value().modifiers;
    return ok();
}

Status Shortcuts::unregister_all() {
    // Grabs are only ever made on an X server.
    if (keycode_ == 0 || !GDK_IS_X11_WINDOW(root_)) return ok();
    Display* display = GDK_WINDOW_XDISPLAY(root_);
    for (unsigned modifiers : key_grab::variants(modifiers_, kLocks)) {
        XUngrabKey(display, keycode_, modifiers, GDK_WINDOW_XID(root_));
    }
    XFlush(display);
    keycode_ = 0;
    held_ = false;
    return ok();
}

}  // namespace kestro::gtk

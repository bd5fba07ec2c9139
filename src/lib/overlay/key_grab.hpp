#pragma once
// A global shortcut as key grabs: Caps Lock and Num Lock are modifiers to the X server, so a grab
// of the bare combination would miss every press made while either is on.
#include <array>

namespace kestro::key_grab {

// The modifier bits of the two locks (Lock and, on nearly every keyboard, Mod2).
struct LockMasks {
    unsigned caps = 0;
    unsigned num = 0;
};

// The modifier sets to grab for `modifiers`: with each lock on or off.
std::array<unsigned, 4> variants(unsigned modifiers, LockMasks locks);

// Whether a key event with modifier `state` is the grabbed combination, whatever the locks.
bool matches(unsigned state, unsigned modifiers, LockMasks locks);

}  // namespace kestro::key_grab

/*
 * Keeps the lock keys from mattering, by listing their combinations for the grab and masking them
 * out of events.
 */
#include "lib/overlay/key_grab.hpp"

namespace kestro::key_grab {

std::array<unsigned, 4> variants(unsigned modifiers, LockMasks locks) {
    return {modifiers, modifiers | locks.caps, modifiers | locks.num,
            modifiers | locks.caps | locks.num};
}

// `modifiers` must contain no lock bit, or nothing would match.
bool matches(unsigned state, unsigned modifiers, LockMasks locks) {
    return (state & ~(locks.caps | locks.num)) == modifiers;
}

}  // namespace kestro::key_grab

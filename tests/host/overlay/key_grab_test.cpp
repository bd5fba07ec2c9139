// A shortcut's grabs and presses with Caps Lock and Num Lock on or off. The bits are the X
// server's: Shift 1, Lock 2, Control 4, Mod1 8, Mod2 16.
#include "lib/overlay/key_grab.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kestro::key_grab {
namespace {

constexpr unsigned kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16;
// Num Lock sits on Mod2 in these tests; the functions are told the lock bits by their caller.
constexpr LockMasks kLocks{kLock, kMod2};

TEST(KeyGrab, EachCombinationIsGrabbedWithEveryMixOfTheLocks) {
    // Control and Shift make 5, so the expected grabs are 5, 7, 21 and 23. Zero covers a key
    // without modifiers.
    for (unsigned modifiers : {0u, kControl | kShift, kMod1}) {
        const auto grabbed = variants(modifiers, kLocks);
        // A set makes the comparison independent of the order in which the variants are listed.
        const std::set<unsigned> sets(grabbed.begin(), grabbed.end());
        EXPECT_EQ(sets, (std::set<unsigned>{modifiers, modifiers | kLock, modifiers | kMod2,
                                            modifiers | kLock | kMod2}))
            << modifiers;
    }
}

// Lock bits are left out before comparing: 23 without 2 and 16 is 5 and matches, while 13 keeps
// the Mod1 bit and does not. A missing modifier fails just like an extra one.
TEST(KeyGrab, APressMatchesWhateverTheLocksButNotWithOtherModifiers) {
    constexpr unsigned grabbed = kControl | kShift;
    struct Case {
        const char* name;
        unsigned state;
        bool matches;
    };
    const Case cases[] = {
        {"plain", kControl | kShift, true},
        {"Caps Lock on", kControl | kShift | kLock, true},
        {"Num Lock on", kControl | kShift | kMod2, true},
        {"both locks on", kControl | kShift | kLock | kMod2, true},
        {"Alt held too", kControl | kShift | kMod1, false},
        {"Shift missing", kControl | kLock, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.state, grabbed, kLocks), c.matches) << c.name;
    }
}

}  // namespace
}  // namespace kestro::key_grab

/*
 * Checks the translation of accelerator text into the XDG trigger notation, and the comparison of
 * such a trigger with a readable description. Both run as plain tables without a desktop.
 */
#include "lib/overlay/xdg_trigger.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

struct Case {
    std::string accelerator;
    std::string trigger;  // empty when the translation must be refused
};

class XdgTrigger : public ::testing::TestWithParam<Case> {};

TEST_P(XdgTrigger, TranslatesTheAccelerator) {
    const auto trigger = xdg_trigger::from_accelerator(GetParam().accelerator);
    // A refused accelerator must give an error, and the test ends there. The value streamed into
    // the message is evaluated only if the check fails.
    if (GetParam().trigger.empty()) {
        EXPECT_FALSE(trigger.ok()) << trigger.value();
        return;
    }
    ASSERT_TRUE(trigger.ok()) << trigger.error();
    EXPECT_EQ(trigger.value(), GetParam().trigger);
}

// In "CommandOrControl++" the last plus is the key itself, which gives "plus". The bytes C3 84
// decode to U+00C4 and so give "U00C4". A lone "K" is refused, while a lone "F5" passes, so
// function keys need no modifier.
INSTANTIATE_TEST_SUITE_P(
    Table, XdgTrigger,
    ::testing::Values(
        Case{"CommandOrControl+Shift+K", "CTRL+SHIFT+k"},
        // The notation's order, whatever order the text had.
        Case{"Shift+Super+Alt+Ctrl+Q", "CTRL+ALT+SHIFT+LOGO+q"}, Case{"Meta+Space", "LOGO+space"},
        Case{"Alt+7", "ALT+7"}, Case{"F5", "F5"}, Case{"Shift+F24", "SHIFT+F24"},
        Case{"CmdOrCtrl+Enter", "CTRL+Return"}, Case{"Alt+PageDown", "ALT+Page_Down"},
        Case{"CommandOrControl++", "CTRL+plus"}, Case{"CommandOrControl+/", "CTRL+slash"},
        Case{"Alt+\xC3\x84", "ALT+U00C4"},  // Ä
        // Refused as the key grab refuses them, and AltGr, which the notation lacks.
        Case{"K", ""}, Case{"Ctrl+", ""}, Case{"Hyper+K", ""}, Case{"AltGr+Ctrl+E", ""}));

// `same` tells whether the description names exactly the key and modifiers of the trigger.
struct Description {
    std::string trigger;
    std::string description;
    bool same;
};

class XdgTriggerDescription : public ::testing::TestWithParam<Description> {};

TEST_P(XdgTriggerDescription, TellsTheSameKeyFromAnother) {
    EXPECT_EQ(xdg_trigger::describes(GetParam().trigger, GetParam().description), GetParam().same);
}

// Letter case, modifier order and the names Control and Super do not make a difference. A missing
// or changed modifier, another key, or extra words such as "Press" do.
INSTANTIATE_TEST_SUITE_P(Table, XdgTriggerDescription,
                         ::testing::Values(Description{"CTRL+SHIFT+k", "Ctrl+Shift+K", true},
                                           Description{"CTRL+SHIFT+k", "Shift+Control+k", true},
                                           Description{"CTRL+SHIFT+k", "CTRL+SHIFT+k", true},
                                           Description{"LOGO+F7", "Super+F7", true},
                                           Description{"CTRL+SHIFT+k", "Ctrl+Alt+K", false},
                                           Description{"CTRL+SHIFT+k", "Ctrl+K", false},
                                           Description{"CTRL+SHIFT+k", "Ctrl+Shift+J", false},
                                           Description{"CTRL+SHIFT+k", "Press Ctrl+Shift+K",
                                                       false}));

}  // namespace
}  // namespace kestro

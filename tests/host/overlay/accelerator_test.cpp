/*
 * Checks the parser that turns a shortcut written as names joined by "+" into the toolkit's
 * notation, or into an error text that says what is wrong. Two tables feed two parameterized
 * tests, one for texts that must parse and one for texts that must be refused. A new case is
 * therefore just a new row. Both tests share a helper that renders a parsed shortcut as a single
 * string.
 */
#include "lib/overlay/accelerator.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kestro {
namespace {

struct Accepted {
    std::string text;
    std::string gtk;  // modifiers and key symbol, or modifiers and "U+" and the character's code
};

// Prefers the key symbol and falls back to the character's code when there is none. At least four
// hex digits are printed, so 0xC4 becomes U+00C4.
std::string notation(const accelerator::Accelerator& parsed) {
    if (!parsed.key.empty()) return parsed.modifiers + parsed.key;
    // Enough for the longest result: "U+", eight hex digits and the terminating zero take 11
    // bytes.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(parsed.character));
    return parsed.modifiers + code;
}

// Empty on purpose: it only ties the parameter type to the name that the test and its table share.
class AcceleratorAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceleratorAccepts, GivesTheToolkitNotation) {
    const auto parsed = accelerator::parse(GetParam().text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(notation(parsed.value()), GetParam().gtk);
}

// Modifier names ignore case and have several spellings, and a letter comes out in lower case even
// with Shift. Function keys may stand alone. In "CommandOrControl++" the second plus is the key.
// The last two rows are UTF-8 bytes: C3 84 gives 3 * 64 + 4 = 196, which is U+00C4.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceleratorAccepts,
    ::testing::Values(
        Accepted{"CommandOrControl+Shift+K", "<Control><Shift>k"},
        Accepted{"CmdOrCtrl+Alt+D", "<Control><Alt>d"}, Accepted{"Ctrl+Q", "<Control>q"},
        Accepted{"control+shift+k", "<Control><Shift>k"}, Accepted{"Super+Space", "<Super>space"},
        Accepted{"Alt+7", "<Alt>7"}, Accepted{"F5", "F5"}, Accepted{"Shift+F24", "<Shift>F24"},
        // The names the settings recorder produces from the web view's keys.
        Accepted{"F1", "F1"}, Accepted{"F24", "F24"},
        Accepted{"CommandOrControl+Enter", "<Control>Return"},
        Accepted{"Shift+Escape", "<Shift>Escape"}, Accepted{"Alt+Tab", "<Alt>Tab"},
        Accepted{"Alt+Backspace", "<Alt>BackSpace"}, Accepted{"Shift+Delete", "<Shift>Delete"},
        Accepted{"Alt+Insert", "<Alt>Insert"}, Accepted{"Alt+Home", "<Alt>Home"},
        Accepted{"Alt+End", "<Alt>End"}, Accepted{"Alt+PageUp", "<Alt>Page_Up"},
        Accepted{"Alt+PageDown", "<Alt>Page_Down"}, Accepted{"Alt+ArrowUp", "<Alt>Up"},
        Accepted{"Alt+ArrowDown", "<Alt>Down"}, Accepted{"Alt+ArrowLeft", "<Alt>Left"},
        Accepted{"Alt+ArrowRight", "<Alt>Right"},
        Accepted{"CommandOrControl+NumpadEnter", "<Control>KP_Enter"},
        // Single printable characters, including the separator itself and the space bar's " ".
        Accepted{"CommandOrControl+Shift+!", "<Control><Shift>exclam"},
        Accepted{"CommandOrControl+/", "<Control>slash"},
        Accepted{"CommandOrControl++", "<Control>plus"}, Accepted{"Alt+ ", "<Alt>space"},
        Accepted{"Alt+\xC3\x84", "<Alt>U+00C4"},     // Ä
        Accepted{"Alt+\xE2\x82\xAC", "<Alt>U+20AC"}  // €
        ));

struct Refused {
    std::string text;
    // Holds just the reason; the test adds the quoted input and the fixed wording before it.
    std::string why;
};

class AcceleratorRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(AcceleratorRefuses, WithATextNamingTheProblem) {
    const auto parsed = accelerator::parse(GetParam().text);
    // The message is built only when the assertion fails, that is when a value exists, and it
    // shows what the text was wrongly parsed as.
    ASSERT_FALSE(parsed.ok()) << notation(parsed.value());
    EXPECT_EQ(parsed.error(),
              "\"" + GetParam().text + "\" is not a valid shortcut: " + GetParam().why);
}

// The reason depends on where a name is missing: "Ctrl+" ends without a key, while "Ctrl++K" has a
// gap in the middle. AltGr is recognised but is not enough by itself. The ill-formed rows would
// give a plausible code if decoded carelessly: C1 81 yields 0x41, the letter A, and ED A0 80
// yields the surrogate D800.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceleratorRefuses,
    ::testing::Values(Refused{"", "it is empty"},
                      Refused{"CommandOrControl+Shift", "it has no key, only modifiers"},
                      Refused{"Ctrl+", "the key is missing after the last \"+\""},
                      Refused{"Ctrl++K", "a name is missing between two \"+\""},
                      Refused{"K+Ctrl", "only the last name may be a key"},
                      Refused{"Hyper+K", "unknown modifier \"Hyper\""},
                      Refused{"Ctrl+Shift+Ctrl+K", "\"Ctrl\" is given twice"},
                      Refused{"Ctrl+Banana", "unknown key \"Banana\""},
                      Refused{"Ctrl+F25", "unknown key \"F25\""},
                      Refused{"Ctrl+F0", "unknown key \"F0\""},
                      Refused{"Ctrl+\t", "unknown key \"\t\""},
                      Refused{"Ctrl+\xC3", "unknown key \"\xC3\""},
                      // A plain key grabbed system-wide would stop typing it anywhere.
                      Refused{"Q", "add Ctrl, Alt, Shift or Super"},
                      Refused{"Escape", "add Ctrl, Alt, Shift or Super"},
                      Refused{" ", "add Ctrl, Alt, Shift or Super"},
                      Refused{"Space", "add Ctrl, Alt, Shift or Super"},
                      Refused{"Enter", "add Ctrl, Alt, Shift or Super"},
                      Refused{"\xC3\x84", "add Ctrl, Alt, Shift or Super"},
                      Refused{"AltGr+E", "add Ctrl, Alt, Shift or Super"},
                      // Ill-formed UTF-8: overlong forms, surrogates, past U+10FFFF, five bytes.
                      Refused{"Alt+\xC1\x81", "unknown key \"\xC1\x81\""},
                      Refused{"Alt+\xE0\x82\xA0", "unknown key \"\xE0\x82\xA0\""},
                      Refused{"Alt+\xF0\x80\x82\xA0", "unknown key \"\xF0\x80\x82\xA0\""},
                      Refused{"Alt+\xED\xA0\x80", "unknown key \"\xED\xA0\x80\""},
                      Refused{"Alt+\xED\xBF\xBF", "unknown key \"\xED\xBF\xBF\""},
                      Refused{"Alt+\xF4\x90\x80\x80", "unknown key \"\xF4\x90\x80\x80\""},
                      Refused{"Alt+\xF8\x88\x80\x80\x80", "unknown key \"\xF8\x88\x80\x80\x80\""}));

}  // namespace
}  // namespace kestro

/*
 * Checks the entry that starts the program at login, from the quoting of its path up to the page's
 * commands. The fixture's tests write, match and remove a real file in a fresh folder and compare
 * failures with the system's error text. The last test goes through a Host and its command table,
 * with the config folder redirected by an environment variable.
 */
#include "lib/autostart.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "call_command.hpp"
#include "fake_platform.hpp"
#include "lib/host.hpp"
#include "lib/program.hpp"
#include "test_files.hpp"

namespace kestro {
namespace {

using testing_files::read_file;

// Two escapings add up. Inside the quotes a backslash goes before a double quote, backtick, dollar
// sign or backslash, and the entry file's string rule then doubles it: a quote becomes \\" and one
// backslash becomes four. A percent sign is doubled because Exec reads %f and its like as field
// codes, and a line break is written as \n.
TEST(AutostartExec, QuotesThePathByTheDesktopEntryRules) {
    struct Case {
        const char* path;
        const char* written;
    };
    for (const auto& c : {
             Case{"/usr/bin/kestro", R"("/usr/bin/kestro")"},
             Case{"/opt/My Apps/kestro", R"("/opt/My Apps/kestro")"},
             Case{"/home/u/100%/kestro", R"("/home/u/100%%/kestro")"},
             Case{"/home/u/%f/kestro", R"("/home/u/%%f/kestro")"},
             Case{R"(/home/u/say "hi"/kestro)", R"("/home/u/say \\"hi\\"/kestro")"},
             Case{R"(/home/u/back\slash/kestro)", R"("/home/u/back\\\\slash/kestro")"},
             Case{"/home/u/$HOME/kestro", R"("/home/u/\\$HOME/kestro")"},
             Case{"/home/u/`id`/kestro", R"("/home/u/\\`id\\`/kestro")"},
             Case{"/home/u/it's; & | <x>/kestro", R"("/home/u/it's; & | <x>/kestro")"},
             Case{"/home/u/two\nlines/kestro", R"("/home/u/two\nlines/kestro")"},
         }) {
        EXPECT_EQ(autostart::exec_argument(c.path), c.written) << c.path;
    }
}

class AutostartEntry : public ::testing::Test {
  protected:
    std::filesystem::path folder = testing_files::fresh_folder("kestro-autostart");
    // Two folder levels are missing at first, so enable() has to create them.
    std::filesystem::path file = folder / "config" / "autostart" / "Kestro.desktop";

    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(AutostartEntry, EnableWritesTheEntryInANewFolderAndDisableRemovesIt) {
    const autostart::Entry entry(file, "/opt/My Apps/kestro");
    EXPECT_FALSE(entry.is_enabled().value());
    ASSERT_TRUE(entry.enable().ok());
    EXPECT_EQ(read_file(file),
              "[Desktop Entry]\nType=Application\nName=Kestro\nExec=\"/opt/My Apps/kestro\"\n"
              "Icon=com.kestro.app\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(entry.is_enabled().value());
    // Nothing but the entry is left behind in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    ASSERT_TRUE(entry.disable().ok());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(entry.is_enabled().value());
    // Disabling an entry that is already gone counts as success.
    EXPECT_TRUE(entry.disable().ok());
}

TEST_F(AutostartEntry, AnEntryForAnotherPathIsNotOursUntilEnableRewritesIt) {
    ASSERT_TRUE(autostart::Entry(file, "/old/place/kestro").enable().ok());
    const autostart::Entry moved(file, "/new/place/kestro");
    EXPECT_FALSE(moved.is_enabled().value());
    // The file names /old/place/kestro, which is a prefix of this path, so the whole path has to
    // match.
    EXPECT_FALSE(autostart::Entry(file, "/old/place/kestro-other").is_enabled().value());
    ASSERT_TRUE(moved.enable().ok());
    EXPECT_TRUE(moved.is_enabled().value());
    EXPECT_EQ(read_file(file).find("/old/place"), std::string::npos);
}

TEST_F(AutostartEntry, FailuresCarryTheSystemsText) {
    // A plain file in a folder's place makes each path below it fail with ENOTDIR, which is error
    // 20 on Linux.
    std::ofstream(folder / "config") << "a file where the folder belongs";
    const autostart::Entry entry(file, "/usr/bin/kestro");
    const auto enabled = entry.enable();
    ASSERT_FALSE(enabled.ok());
    EXPECT_NE(enabled.error().find("Not a directory"), std::string::npos) << enabled.error();
    const auto disabled = entry.disable();
    ASSERT_FALSE(disabled.ok());
    EXPECT_EQ(disabled.error(), "Not a directory (os error 20)");

    std::filesystem::remove(folder / "config");
    std::filesystem::create_directories(file);  // a folder in the entry's place
    const auto replaced = entry.enable();
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error(), "Is a directory (os error 21)");
    // The one item is the folder made above: a failed enable() leaves no half-written file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST_F(AutostartEntry, ThePagesCommandsUseTheConfigFolderAndThisExecutable) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the setenv() below may invalidate the pointer that getenv() returned.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    fake::Platform platform;
    Host host{platform.services(), folder / "data"};
    // Restored before the first command runs, so the Host must have taken the config folder while
    // it was being constructed.
    saved ? ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(fake::call_command(host.commands(), "autostart|is_enabled").value, false);
    EXPECT_EQ(fake::call_command(host.commands(), "autostart|enable").value, nullptr);
    const auto self = program::started_executable();
    ASSERT_TRUE(self.ok());
    // The running executable is the test program itself, so its path is looked up and quoted here
    // instead of being spelled out.
    EXPECT_NE(read_file(file).find("Exec=" + autostart::exec_argument(self.value().string())),
              std::string::npos);
    EXPECT_EQ(fake::call_command(host.commands(), "autostart|is_enabled").value, true);
    EXPECT_EQ(fake::call_command(host.commands(), "autostart|disable").value, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kestro

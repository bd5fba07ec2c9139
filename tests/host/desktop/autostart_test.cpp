/*
 * Checks the desktop entry that starts the program with the user's session, from the quoting of
 * its Exec line up to the page commands that switch it. An entry object joins three paths: the
 * entry file, the program, and a link that Exec names instead when the program's path holds
 * characters the file cannot carry reliably. Enabling writes the file and, where needed, the link;
 * the enabled state is then read back from disk and compared with that object's program, and
 * disabling removes both. The launch test also needs desktop-file-validate and the system Python
 * with GLib's bindings.
 */
#include "lib/desktop/autostart.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "call_command.hpp"
#include "fake_platform.hpp"
#include "lib/host.hpp"
#include "lib/instance/program.hpp"
#include "test_files.hpp"

namespace kestro {
namespace {

using testing_files::read_file;

// Two layers of escaping are applied in turn. Exec quoting puts a backslash before a quote,
// backtick, dollar or backslash, then the file's own string escaping doubles every backslash, so
// one backslash in a path ends up as four. A newline is touched only by the second layer and
// becomes a single \n, while a percent sign is doubled because %f and the like are field codes.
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
    // The config folder is not created here, so enabling has to make the missing parents itself.
    std::filesystem::path file = folder / "config" / "autostart" / "Kestro.desktop";
    std::filesystem::path link = folder / "data" / "com.kestro.app" / "bin" / "kestro";

    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(AutostartEntry, EnableWritesTheEntryInANewFolderAndDisableRemovesIt) {
    const autostart::Entry entry(file, "/opt/My Apps/kestro", link);
    // A missing file is an ordinary "no", not an error.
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
    // Disabling twice succeeds, since the entry is already gone as wanted.
    EXPECT_TRUE(entry.disable().ok());
}

TEST_F(AutostartEntry, AnEntryForAnotherPathIsNotOursUntilEnableRewritesIt) {
    ASSERT_TRUE(autostart::Entry(file, "/old/place/kestro", link).enable().ok());
    const autostart::Entry moved(file, "/new/place/kestro", link);
    EXPECT_FALSE(moved.is_enabled().value());
    // The registered path is a prefix of this one, so a search for the bare path in the file would
    // wrongly report it as enabled.
    EXPECT_FALSE(autostart::Entry(file, "/old/place/kestro-other", link).is_enabled().value());
    ASSERT_TRUE(moved.enable().ok());
    EXPECT_TRUE(moved.is_enabled().value());
    EXPECT_EQ(read_file(file).find("/old/place"), std::string::npos);
}

// Runs `command` through the shell: "" when it succeeds, else what it said (or its status).
std::string complaint_of(const std::string& command) {
    std::string said;
    // popen captures standard output only, so the error stream is joined to it to keep the
    // complaint.
    FILE* shell = ::popen((command + " 2>&1").c_str(), "r");
    if (!shell) return "the shell could not start";
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, shell)) said += chunk;
    // This is a wait status, not an exit code: a silent exit with 1 is reported as "status 256".
    // Output of a command that succeeds is dropped.
    const int status = ::pclose(shell);
    return status == 0 ? "" : said.empty() ? "status " + std::to_string(status) : said;
}

// Whether GLib, as a session does, accepts the entry and starts what it names.
std::string launch_as_a_session_does(const std::filesystem::path& entry) {
    // The script sits inside double quotes on the shell's command line, so it may use only single
    // quotes itself. Given a text, sys.exit prints it to the error stream and exits with 1, which
    // makes it the complaint returned.
    const std::string loader =
        "import sys, gi\n"
        "gi.require_version('Gio', '2.0')\n"
        "from gi.repository import Gio\n"
        "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
        "sys.exit('GLib refused the entry') if info is None else info.launch([], None)\n";
    // Debian's own Python, which python3-gi serves.
    return complaint_of("/usr/bin/python3 -c \"" + loader + "\" '" + entry.string() + "'");
}

TEST_F(AutostartEntry, GLibStartsTheProgramFromAnyFolderName) {
    const auto marker = folder / "ran";
    for (const std::string name : {"plain", "100%", "%f %u", "not UTF-8 \xff\xfe", "two\nlines",
                                   "$HOME `id`", "say \"hi\" back\\slash"}) {
        SCOPED_TRACE(name);
        const auto program = folder / name / "kestro";
        std::filesystem::create_directories(program.parent_path());
        // The script records $0, the path it was started by, so the marker later tells a start
        // through the link from a direct one.
        std::ofstream(program) << "#!/bin/sh\necho \"$0\" >'" << marker.string() << "'\n";
        ::chmod(program.c_str(), 0755);
        const autostart::Entry entry(file, program, link);
        ASSERT_TRUE(entry.enable().ok());
        EXPECT_TRUE(entry.is_enabled().value());
        // A percent sign, bytes that are not UTF-8 and a newline call for the link; spaces,
        // quotes, dollars, backticks and backslashes are handled by quoting alone.
        const bool linked = name.find_first_of("%\xff\n") != std::string::npos;
        EXPECT_EQ(std::filesystem::is_symlink(link), linked);

        // Every entry written is valid, whatever the folder's name.
        EXPECT_EQ(complaint_of("desktop-file-validate '" + file.string() + "'"), "");
        // A marker left from the previous name would end the wait below at once and hide a failed
        // start.
        std::filesystem::remove(marker);
        ASSERT_EQ(launch_as_a_session_does(file), "") << read_file(file);
        // GLib starts the program and returns; the bound only keeps a fault from hanging the run.
        for (int i = 0; i < 6000 && read_file(marker).empty(); ++i) ::usleep(10'000);
        // The shell creates the marker empty before echo fills it, which is why the wait is for
        // content and not for the file. It gives up after 6000 pauses of 10 ms, about a minute.
        EXPECT_EQ(read_file(marker), (linked ? link : program).string() + "\n");
        ASSERT_TRUE(entry.disable().ok());
        // The link must go with the entry, or the next name would start with a stale one.
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
}

// Both paths hold a percent sign, so both entries name the same link in Exec and only the link's
// target tells them apart. The programs need not exist, as read_symlink returns the stored target
// without following it.
TEST_F(AutostartEntry, TheLinkFollowsAMovedProgram) {
    const autostart::Entry old(file, folder / "old 100%" / "kestro", link);
    const autostart::Entry moved(file, folder / "new 100%" / "kestro", link);
    ASSERT_TRUE(old.enable().ok());
    EXPECT_TRUE(old.is_enabled().value());
    EXPECT_FALSE(moved.is_enabled().value());
    ASSERT_TRUE(moved.enable().ok());
    EXPECT_EQ(std::filesystem::read_symlink(link), folder / "new 100%" / "kestro");
    EXPECT_TRUE(moved.is_enabled().value());
    EXPECT_FALSE(old.is_enabled().value());
    // Nothing but the link is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(link.parent_path()), {}), 1);
}

TEST_F(AutostartEntry, FailuresCarryTheSystemsText) {
    // A plain file named config makes every path below it fail with ENOTDIR, number 20. Disabling
    // must report that and not take it for an entry already absent.
    std::ofstream(folder / "config") << "a file where the folder belongs";
    const autostart::Entry entry(file, "/usr/bin/kestro", link);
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
    // The one item left is the folder itself, so the failed write leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST_F(AutostartEntry, ThePagesCommandsUseTheConfigFolderAndThisExecutable) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    fake::Platform platform;
    Host host{platform.services(), folder / "data"};
    // The variable is restored before any command runs, so this passes only if the host settles
    // the config folder while it is built. A variable that was unset is unset again, not left
    // empty.
    saved ? ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(fake::call_command(host.commands(), "autostart|is_enabled").value, false);
    // Success without a result is a JSON null held in the optional; a failed command leaves the
    // optional empty, which does not equal nullptr here.
    EXPECT_EQ(fake::call_command(host.commands(), "autostart|enable").value, nullptr);
    const auto self = program::started_executable();
    ASSERT_TRUE(self.ok());
    // This holds as long as the test's own path needs no link; built under a folder with a percent
    // sign, Exec would name the link instead.
    EXPECT_NE(read_file(file).find("Exec=" + autostart::exec_argument(self.value().string())),
              std::string::npos);
    EXPECT_EQ(fake::call_command(host.commands(), "autostart|is_enabled").value, true);
    EXPECT_EQ(fake::call_command(host.commands(), "autostart|disable").value, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kestro

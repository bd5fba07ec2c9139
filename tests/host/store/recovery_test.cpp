/*
 * Checks the recovery copy of a board: a single board.json that is written, found again and
 * discarded. A write tries the state folder first and turns to the fallback folder only when that
 * fails, while a read finds the copy in whichever of the two holds it. The fallback sits where
 * other users can create entries, so it counts only if it is a real directory closed to others.
 * The same steps are then run through the command table, and a last test derives the default
 * places from the environment.
 */
#include "lib/store/recovery.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "call_command.hpp"
#include "test_files.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Recovery : public ::testing::Test {
  protected:
    // Must be declared before `places`, whose initializer uses it, since members are initialized
    // in the order of declaration.
    fs::path root = testing_files::fresh_folder("kestro-recovery");
    // The fallback's parent stands in for /tmp.
    recovery::Places places{root / "state" / "com.kestro.app" / "recovery", root / "kestro-rec"};

    void TearDown() override { fs::remove_all(root); }

    // lstat looks at the entry itself, so a link is not mistaken for its target. If it fails, the
    // test is marked as failed and the zeroed struct gives mode 0. An ASSERT would not compile
    // here, because it returns without a value.
    static unsigned mode_of(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }
    static std::string get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

TEST_F(Recovery, WritesPrivatelyToTheStateFolderAndReadsAndDiscardsIt) {
    // Finding no copy is a success holding nullopt, not an error.
    EXPECT_EQ(recovery::read(places).value(), std::nullopt);
    auto written = recovery::write(places, R"({"columns":[]})");
    ASSERT_TRUE(written) << written.error();
    const auto file = places.state_folder / "board.json";
    EXPECT_EQ(written.value(), file.string());
    EXPECT_EQ(get(file), R"({"columns":[]})");
    EXPECT_EQ(mode_of(places.state_folder), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_FALSE(fs::exists(places.fallback_folder));

    ASSERT_TRUE(recovery::write(places, "second"));
    // One entry after two writes means the second replaced the first and left no temporary file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(places.state_folder), {}), 1);
    auto found = recovery::read(places);
    ASSERT_TRUE(found.value());
    EXPECT_EQ(found.value()->path, file.string());
    EXPECT_EQ(found.value()->contents, "second");

    ASSERT_TRUE(recovery::discard(places));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(recovery::read(places).value(), std::nullopt);
}

TEST_F(Recovery, FallsBackToTheTemporaryFolderWhenTheStateFolderCannotBeWritten) {
    // A regular file in place of a parent folder makes creating the state folder fail for every
    // user, even the superuser, whom permission bits would not stop.
    std::ofstream(root / "state") << "a file where the state folder should be";
    auto written = recovery::write(places, "note");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written.value(), (places.fallback_folder / "board.json").string());
    EXPECT_EQ(mode_of(places.fallback_folder), 0700u);
    EXPECT_EQ(mode_of(places.fallback_folder / "board.json"), 0600u);

    // The state folder is still blocked here, so the read has to get past it to reach the
    // fallback.
    auto found = recovery::read(places);
    ASSERT_TRUE(found.value());
    EXPECT_EQ(found.value()->contents, "note");
    ASSERT_TRUE(recovery::discard(places));
    EXPECT_FALSE(fs::exists(places.fallback_folder / "board.json"));
}

TEST_F(Recovery, ATemporaryFolderThatIsNotPrivatelyOursIsNeverUsed) {
    // With the state folder blocked, the fallback is the only place left, so refusing it makes the
    // whole write fail.
    std::ofstream(root / "state") << "blocked";
    fs::create_directory(root / "elsewhere");
    // The fallback's path is taken in turn by a link to another folder, by a directory and by a
    // regular file.
    const std::vector<std::function<void()>> traps = {
        [&] { fs::create_directory_symlink(root / "elsewhere", places.fallback_folder); },
        [&] { fs::create_directory(places.fallback_folder, root); },  // open to others
        [&] { std::ofstream(places.fallback_folder) << "a file"; },
    };
    for (const auto& trap : traps) {
        // For a link this removes the link alone and leaves "elsewhere" in place for the next
        // check.
        fs::remove_all(places.fallback_folder);
        trap();
        // is_directory follows links, so without the second test the link case would change the
        // permissions of "elsewhere". Setting the mode explicitly gives 0777 whatever the umask
        // is.
        if (fs::is_directory(places.fallback_folder) && !fs::is_symlink(places.fallback_folder)) {
            fs::permissions(places.fallback_folder, fs::perms::all);
        }
        auto written = recovery::write(places, "note");
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().find("could not be written"), std::string::npos);
        // Nothing may be written through the link, even when the write reports an error
        // afterwards.
        EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    }
    // Nothing is read from such a place either.
    fs::remove_all(places.fallback_folder);
    fs::create_directory_symlink(root / "elsewhere", places.fallback_folder);
    std::ofstream(root / "elsewhere" / "board.json") << "planted";
    // A planted copy is treated as absent, so the caller gets nullopt and no error.
    EXPECT_EQ(recovery::read(places).value(), std::nullopt);
}

TEST_F(Recovery, TheCommandsAnswerAsThePageExpects) {
    CommandTable table;
    recovery::register_commands(table, places);
    const auto written = fake::call_command(table, "cmd_write_recovery", {{"contents", "x"}});
    EXPECT_EQ(written.value, json((places.state_folder / "board.json").string()));
    EXPECT_EQ(fake::call_command(table, "cmd_read_recovery").value,
              json({{"path", (places.state_folder / "board.json").string()}, {"contents", "x"}}));
    EXPECT_EQ(fake::call_command(table, "cmd_discard_recovery").value, json(nullptr));
    EXPECT_EQ(fake::call_command(table, "cmd_read_recovery").value, json(nullptr));
    // Contents that are not a string produce an error reply instead of a written file.
    EXPECT_NE(fake::call_command(table, "cmd_write_recovery", {{"contents", 5}}).error, "");
}

TEST(RecoveryPlaces, FollowTheStateFolderOfTheEnvironment) {
    // Copies the value into a string, because the pointer from getenv may become invalid once
    // setenv changes the variable. An unset variable is kept apart from an empty one.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto state = saved("XDG_STATE_HOME");
    const auto home = saved("HOME");
    ::setenv("XDG_STATE_HOME", "/home/u/state", 1);
    const auto places = recovery::default_places();
    EXPECT_EQ(places.state_folder, "/home/u/state/com.kestro.app/recovery");
    EXPECT_EQ(places.fallback_folder, "/tmp/kestro-recovery-" + std::to_string(::getuid()));
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", "/home/u", 1);
    // Without XDG_STATE_HOME the folder is derived from HOME, by adding .local/state.
    EXPECT_EQ(recovery::default_places().state_folder,
              "/home/u/.local/state/com.kestro.app/recovery");
    // Later tests in the same process see these variables, so each is put back, or unset if it was
    // absent before. The checks above are EXPECTs, which continue after a failure, so this loop is
    // still reached.
    for (const auto& [name, value] :
         {std::pair{"XDG_STATE_HOME", state}, std::pair{"HOME", home}}) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}

}  // namespace
}  // namespace kestro

/*
 * Checks how the folder for the instance socket is chosen: the runtime folder first, then a
 * private folder in the cache, else no place at all. Each folder passed over leaves a note, so the
 * tests read both the chosen place and the number of notes. The fixture builds a tree of its own
 * and the tests spoil modes, owners or path lengths in it, one at a time, to see which candidate
 * survives.
 */
#include "lib/instance/instance_place.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_files.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;

class InstancePlace : public ::testing::Test {
  protected:
    // The mode is set explicitly because the one create_directories gives depends on the umask.
    void SetUp() override {
        root_ = testing_files::fresh_folder("kestro-place");
        fs::create_directories(root_ / "shared" / "runtime");
        chmod(runtime().c_str(), 0700);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The runtime folder lies in a folder of its own, so that folder's mode can be spoilt alone.
    std::string shared() const { return (root_ / "shared").string(); }
    std::string runtime() const { return shared() + "/runtime"; }
    std::string cache() const { return (root_ / "cache").string(); }
    std::string fallback() const { return cache() + "/com.kestro.app/run"; }
    // The home folder passed here does not exist, so a fallback can only come from the cache
    // argument.
    instance::Choice choose(const char* runtime_dir) const {
        return instance::choose_place(runtime_dir, cache().c_str(), "/nonexistent", getuid());
    }

    fs::path root_;
};

// The mask 07777 keeps the setuid, setgid and sticky bits, so a comparison with 0700 also proves
// that none of them is set.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(InstancePlace, AMissingFolderIsCreatedPrivate) {
    const auto choice = choose(runtime().c_str());
    ASSERT_TRUE(choice.place);
    EXPECT_EQ(choice.place->folder, runtime() + "/com.kestro.app");
    EXPECT_EQ(choice.place->socket, runtime() + "/com.kestro.app/instance.sock");
    EXPECT_EQ(mode_of(choice.place->folder), 0700u);
    EXPECT_TRUE(choice.notes.empty());
}

TEST_F(InstancePlace, WithoutARuntimeFolderAPrivateFolderInTheCacheIsUsedAndSaidSo) {
    // A relative path is treated like an unset one. The cast gives the list a single element type,
    // which nullptr beside string literals would not.
    for (const char* unset : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        // Makes each round create the fallback again instead of finding the one from the round
        // before.
        fs::remove_all(cache());
        const auto choice = choose(unset);
        ASSERT_TRUE(choice.place);
        EXPECT_EQ(choice.place->folder, fallback());
        EXPECT_EQ(mode_of(fallback()), 0700u);
        // The folder between the cache and "run" must be private as well, or others could get at
        // what lies below it.
        EXPECT_EQ(mode_of(cache() + "/com.kestro.app"), 0700u);
        EXPECT_EQ(choice.notes.size(), 1u);
    }
    // Without XDG_CACHE_HOME, the cache is the one in the home folder.
    const auto home = root_ / "home";
    fs::create_directory(home);
    // Only the home folder exists here; .cache and the folders below it have to be created on the
    // way.
    const auto choice = instance::choose_place(nullptr, nullptr, home.c_str(), getuid());
    ASSERT_TRUE(choice.place);
    EXPECT_EQ(choice.place->folder, (home / ".cache/com.kestro.app/run").string());
}

// Each of these makes the runtime folder unusable; the start falls back and notes why.
TEST_F(InstancePlace, AFolderThatIsNotPrivateIsPassedOver) {
    // The place the runtime folder would give. The cases spoil this folder or one of the two above
    // it.
    const std::string folder = runtime() + "/com.kestro.app";
    const std::vector<std::function<void()>> spoil = {
        [&] { fs::create_directory(folder), chmod(folder.c_str(), 0755); },
        [&] { fs::create_directory(folder), chmod(folder.c_str(), 0701); },
        [&] { std::ofstream(folder) << "x"; },
        [&] {
            // The target is itself private, so the symlink is the only ground for refusing this
            // case.
            fs::create_directory(root_ / "elsewhere");
            chmod((root_ / "elsewhere").c_str(), 0700);
            fs::create_directory_symlink(root_ / "elsewhere", folder);
        },
        // Anyone could rename the runtime folder's entries, so the lock in it rules nothing.
        [&] { chmod(runtime().c_str(), 0777); },
        [&] { chmod(shared().c_str(), 0777); },
    };
    for (std::size_t i = 0; i < spoil.size(); ++i) {
        // Undoes the round before, whatever it spoilt. For a symlink, remove_all deletes the link
        // and leaves its target.
        fs::remove_all(folder);
        chmod(runtime().c_str(), 0700);
        chmod(shared().c_str(), 0700);
        spoil[i]();
        const auto choice = choose(runtime().c_str());
        // Restored ahead of the ASSERT lines, which leave the test at once when they fail.
        chmod(shared().c_str(), 0700);
        ASSERT_TRUE(choice.place) << i;
        EXPECT_EQ(choice.place->folder, fallback()) << i;
        ASSERT_EQ(choice.notes.size(), 1u) << i;
        EXPECT_NE(choice.notes[0].find(folder), std::string::npos) << choice.notes[0];
    }
}

TEST_F(InstancePlace, AWorldWritableFolderOnTheWayIsFineWhenItKeepsUsersApart) {
    // With the sticky bit, users can't rename or delete each other's entries. The same folder with
    // mode 0777 is refused above.
    chmod(runtime().c_str(), 01777);
    const auto choice = choose(runtime().c_str());
    ASSERT_TRUE(choice.place);
    EXPECT_EQ(choice.place->folder, runtime() + "/com.kestro.app");
}

// The fault this guards against: another user's folder at the place must not switch the rule off.
TEST_F(InstancePlace, AFolderOfAnotherUserIsRefusedAndThePrivateFallbackTaken) {
    const std::string folder = runtime() + "/com.kestro.app";
    ASSERT_TRUE(instance::use_private_folder(folder, getuid()).ok());
    // Asking on behalf of the next user id makes the existing folder look like someone else's,
    // which needs no root.
    const auto refused = instance::use_private_folder(folder, getuid() + 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("another user"), std::string::npos);
    // The checks above have already run for everyone; only the part with real foreign ownership is
    // skipped.
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
    const auto choice = choose(runtime().c_str());
    ASSERT_TRUE(choice.place);
    EXPECT_EQ(choice.place->folder, fallback());
    ASSERT_EQ(chown(runtime().c_str(), 4242, 4242), 0);
    // With its folder gone, the owner of the runtime folder is the only thing left to refuse.
    fs::remove_all(folder);
    const auto in_theirs = choose(runtime().c_str());
    ASSERT_TRUE(in_theirs.place);
    EXPECT_EQ(in_theirs.place->folder, fallback());
}

TEST_F(InstancePlace, ASocketPathTooLongForTheSystemFallsBack) {
    // The name adds 101 characters with its slash and "/com.kestro.app/instance.sock" 29 more, so
    // the path passes the 108 bytes Linux allows for a socket address, however short the root is.
    const std::string deep = runtime() + "/" + std::string(100, 'd');
    fs::create_directory(deep);
    const auto choice = choose(deep.c_str());
    ASSERT_TRUE(choice.place);
    EXPECT_EQ(choice.place->folder, fallback());
    ASSERT_EQ(choice.notes.size(), 1u);
    EXPECT_NE(choice.notes[0].find("too long"), std::string::npos);
}

TEST_F(InstancePlace, WhenNoFolderPassesThereIsNoPlace) {
    // The root lies above both the runtime folder and the cache, so this one change rules out both
    // candidates and gives two notes.
    chmod(root_.c_str(), 0777);
    const auto choice = choose(runtime().c_str());
    chmod(root_.c_str(), 0700);
    EXPECT_FALSE(choice.place);
    EXPECT_EQ(choice.notes.size(), 2u);
    // With no runtime, cache or home folder there is nothing to try.
    const auto homeless = instance::choose_place(nullptr, nullptr, nullptr, getuid());
    EXPECT_FALSE(homeless.place);
}

}  // namespace
}  // namespace kestro

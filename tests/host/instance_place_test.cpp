/*
 * Checks the choice of a socket folder between the user's runtime folder and a per-user folder
 * under a temporary directory. The runtime folder is tried first, and whatever rules a candidate
 * out adds a note, so an empty list means the first choice held. Both candidates live in a tree
 * the fixture creates for each test and removes afterwards, which leaves the machine's own folders
 * untouched.
 */
#include "lib/instance_place.hpp"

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
    void SetUp() override {
        root_ = testing_files::fresh_folder("kestro-place");
        fs::create_directory(root_ / "runtime");
        fs::create_directory(root_ / "tmp");
    }
    // Runs after a failed ASSERT too, so no test finds folders left by another.
    void TearDown() override { fs::remove_all(root_); }

    std::string runtime() const { return (root_ / "runtime").string(); }
    std::string tmp() const { return (root_ / "tmp").string(); }
    // The user id in the name keeps users who share the temporary directory in separate folders.
    std::string fallback() const { return tmp() + "/kestro-" + std::to_string(getuid()); }

    fs::path root_;
};

TEST_F(InstancePlace, AMissingFolderIsCreatedPrivate) {
    const auto choice = instance::choose_place(runtime().c_str(), getuid(), tmp());
    ASSERT_TRUE(choice.place);
    EXPECT_EQ(choice.place->folder, runtime() + "/com.kestro.app");
    EXPECT_EQ(choice.place->socket, runtime() + "/com.kestro.app/instance.sock");
    struct stat info {};
    ASSERT_EQ(stat(choice.place->folder.c_str(), &info), 0);
    // No bit for group or others may be set; the mask drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(choice.notes.empty());
}

TEST_F(InstancePlace, WithoutARuntimeFolderTheFallbackIsUsedAndSaidSo) {
    // The first round creates the fallback and the later ones find it there, so an existing
    // private folder must be accepted as well. Each round has one note, for the runtime folder
    // that was not usable.
    for (const char* unset : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        const auto choice = instance::choose_place(unset, getuid(), tmp());
        ASSERT_TRUE(choice.place);
        EXPECT_EQ(choice.place->folder, fallback());
        EXPECT_EQ(choice.notes.size(), 1u);
    }
}

// Each of these makes the runtime folder unusable; the start falls back and notes why.
TEST_F(InstancePlace, AFolderThatIsNotPrivateIsPassedOver) {
    const std::string folder = runtime() + "/com.kestro.app";
    // Mode 0701 shows that a single bit for others is enough to refuse. The plain file shows that
    // the entry must be a folder.
    const std::vector<std::function<void()>> spoil = {
        [&] { fs::create_directory(folder), chmod(folder.c_str(), 0755); },
        [&] { fs::create_directory(folder), chmod(folder.c_str(), 0701); },
        [&] { std::ofstream(folder) << "x"; },
        [&] {
            fs::create_directory(root_ / "elsewhere");
            // Private on purpose: the folder behind the link would pass by its mode, so the link
            // itself must be what is refused.
            chmod((root_ / "elsewhere").c_str(), 0700);
            fs::create_directory_symlink(root_ / "elsewhere", folder);
        },
    };
    for (std::size_t i = 0; i < spoil.size(); ++i) {
        // Clears the entry at the place, be it folder, file or link, so the next case can create
        // its own.
        fs::remove_all(folder);
        fs::remove_all(fallback());
        spoil[i]();
        const auto choice = instance::choose_place(runtime().c_str(), getuid(), tmp());
        ASSERT_TRUE(choice.place) << i;
        EXPECT_EQ(choice.place->folder, fallback()) << i;
        ASSERT_EQ(choice.notes.size(), 1u) << i;
        // The note must name the folder that was passed over, not the one used instead.
        EXPECT_NE(choice.notes[0].find(folder), std::string::npos) << choice.notes[0];
    }
}

TEST_F(InstancePlace, AFolderOfAnotherUserIsRefused) {
    const std::string folder = runtime() + "/com.kestro.app";
    // The first call creates the folder for the current user. The second finds it with an owner
    // that differs from the id it is given.
    ASSERT_TRUE(instance::use_private_folder(folder, getuid()).ok());
    const auto refused = instance::use_private_folder(folder, getuid() + 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("another user"), std::string::npos);
}

TEST_F(InstancePlace, ASocketPathTooLongForTheSystemFallsBack) {
    const std::string deep = runtime() + "/" + std::string(100, 'd');
    fs::create_directory(deep);
    // The deep folder exists and could be used; only the length of the socket path built below it
    // rules it out.
    const auto choice = instance::choose_place(deep.c_str(), getuid(), tmp());
    ASSERT_TRUE(choice.place);
    EXPECT_EQ(choice.place->folder, fallback());
    ASSERT_EQ(choice.notes.size(), 1u);
    EXPECT_NE(choice.notes[0].find("too long"), std::string::npos);
}

TEST_F(InstancePlace, WhenNoFolderPassesThereIsNoPlace) {
    chmod(tmp().c_str(), 0777);
    fs::create_directory(fallback());
    // Set separately because the umask would filter the mode at creation.
    chmod(fallback().c_str(), 0777);
    const auto choice = instance::choose_place(nullptr, getuid(), tmp());
    EXPECT_FALSE(choice.place);
    // One note for the unset runtime folder and one for the refused fallback.
    EXPECT_EQ(choice.notes.size(), 2u);
}

}  // namespace
}  // namespace kestro

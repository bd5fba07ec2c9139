/*
 * Runs KvStore and KvStores against real files and checks both the entries in memory and what each
 * operation leaves on disk. Most tests open a store, change entries, save, and then list the
 * folder or read the file again. How the last load ended governs the save: after a missing, loaded
 * or set-aside file it may write, while after an unreadable one it must fail so that the bytes on
 * disk survive. Log messages are collected in the fixture, so a test that reuses the folder in a
 * loop clears both folder and log at the start of each round.
 */
#include "lib/store/kv_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class kv_store : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = testing_files::fresh_folder("kv_store_test");
        // This path is only named, not created, so that a test can tell whether opening or saving
        // made the folder.
        folder_ = root_ / "share" / "com.kestro.app";
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Missing parent folders are created as well, which
    // FailedSaveReportsTheSystemErrorAndLeavesNoTemporaryFile uses to turn board.json itself into
    // a folder. An existing file is truncated, so nothing of its old content stays.
    static void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Lists every entry by name, including subfolders and links, so a leftover temporary file
    // shows up in any comparison. Directory order is unspecified, hence the sort, which goes by
    // byte value: capitals come before small letters. The folder must exist, or the iterator
    // throws.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_;
    fs::path folder_;
    std::vector<std::string> logged_;
    // The lambda keeps a pointer to the fixture, so a store given this log must not outlive the
    // test.
    StoreLog log_ = [this](const std::string& message) { logged_.push_back(message); };
};

TEST_F(kv_store, MissingFileIsAnEmptyStoreAndSaveCreatesAPrivateFolder) {
    auto store = KvStore::open(folder_, "board.json", log_);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store.value().length(), 0u);
    EXPECT_FALSE(store.value().get("board"));
    // Opening must not touch the disk when there is nothing to read; the folder first appears with
    // the save below.
    EXPECT_FALSE(fs::exists(folder_));

    store.value().set("board", json{{"columns", json::array()}});
    ASSERT_TRUE(store.value().save());
    struct stat info {};
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    // st_mode also carries the file type, so the mask leaves just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(logged_.empty());
}

TEST_F(kv_store, SaveReplacesTheFileWithExactlyTheNewContentAndLeavesNoTemporaryFile) {
    write(folder_ / "settings.json", R"({"settings":{"mode":"kanban"},"old":1})");
    auto store = KvStore::open(folder_, "settings.json", log_);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store.value().get("settings"), (json{{"mode", "kanban"}}));

    store.value().set("settings", json{{"mode", "freeform"}});
    EXPECT_TRUE(store.value().remove("old"));
    ASSERT_TRUE(store.value().save());

    EXPECT_EQ(files(), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(json::parse(read(folder_ / "settings.json")),
              (json{{"settings", {{"mode", "freeform"}}}}));
    // A second store reads from disk, so equal entries show that the save wrote everything the
    // first one holds in memory.
    auto again = KvStore::open(folder_, "settings.json", log_);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value().entries(), store.value().entries());
}

TEST_F(kv_store, DamagedFileIsSetAsideWithItsBytesAndTheStoreStartsEmpty) {
    // Four kinds of damage: JSON cut off midway, valid JSON whose top level is an array instead of
    // an object, a file of zero bytes, and a string holding the byte 0xFF, which is never valid
    // UTF-8.
    const std::vector<std::string> damaged = {"{\"board\": {\"columns\": [", "[1, 2]", "",
                                              std::string("{\"a\":\"\xff\"}")};
    for (const auto& bytes : damaged) {
        // The copy set aside in the previous round would otherwise be counted by the size check
        // below.
        fs::remove_all(folder_);
        logged_.clear();
        write(folder_ / "board.json", bytes);

        auto store = KvStore::open(folder_, "board.json", log_);
        ASSERT_TRUE(store) << store.error();
        EXPECT_EQ(store.value().length(), 0u);
        auto names = files();
        ASSERT_EQ(names.size(), 1u) << bytes;
        EXPECT_EQ(names[0].rfind("board.json.corrupt-", 0), 0u) << names[0];
        // The time in the name varies from run to run, so only its length is compared: 19
        // characters of prefix and 16 of time stamp make 35.
        EXPECT_EQ(names[0].size(), std::string("board.json.corrupt-20261215T120000Z").size());
        EXPECT_EQ(read(folder_ / names[0]), bytes);
        ASSERT_EQ(logged_.size(), 1u);
        EXPECT_NE(logged_[0].find(names[0]), std::string::npos);

        store.value().set("board", 1);
        ASSERT_TRUE(store.value().save());
        // The save creates a new board.json beside the copy and must leave the copy's bytes alone.
        EXPECT_EQ(read(folder_ / names[0]), bytes);
    }
}

TEST_F(kv_store, ASecondDamagedCopyDoesNotReplaceTheFirst) {
    write(folder_ / "board.json", "first");
    ASSERT_TRUE(KvStore::open(folder_, "board.json", log_));
    write(folder_ / "board.json", "second");
    ASSERT_TRUE(KvStore::open(folder_, "board.json", log_));
    // Both opens usually fall within the same second and so get equal time stamps. The second copy
    // then needs a different name, and one that sorts after the first, because the contents are
    // joined in sorted order.
    auto names = files();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(read(folder_ / names[0]) + read(folder_ / names[1]), "firstsecond");
}

TEST_F(kv_store, RefusesNamesThatAreNotPlainFileNames) {
    // The last name is built with an explicit length of 3, since a plain literal would end at the
    // zero byte and become the valid name "a".
    const std::vector<std::string> refused = {
        "", ".", "..", "../board.json", "a/b.json", "/etc/passwd", std::string("a\0b", 3)};
    for (const auto& name : refused) {
        auto store = KvStore::open(folder_, name, log_);
        ASSERT_FALSE(store) << name;
        EXPECT_EQ(store.error().rfind("Invalid store file name", 0), 0u);
    }
    EXPECT_FALSE(fs::exists(folder_));
    // Two leading dots alone do not make a name invalid. Only the exact name ".." is the parent
    // folder, so the check cannot be a prefix match.
    EXPECT_TRUE(KvStore::open(folder_, "..json", log_));
}

TEST_F(kv_store, AFileThatCannotBeReadStartsAnEmptyStoreThatNeverSavesOverIt) {
    struct Case {
        const char* what;
        // An ASSERT inside one of these functions leaves only that function, not the whole test.
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    // Each entry exists but is no regular file. Opening a pipe for reading can block until a
    // writer comes, and /dev/zero never reaches an end, so the store has to turn both down before
    // it reads.
    const std::vector<Case> cases = {
        {"folder", [](const fs::path& p) { fs::create_directories(p / "keep"); },
         "Is a directory (os error 21)"},
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "Invalid argument (os error 22)"},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "Invalid argument (os error 22)"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        logged_.clear();
        const auto path = folder_ / "board.json";
        c.make(path);

        // A reader that blocks on the pipe is let go by a writer, so the test fails, not hangs.
        auto opening = std::async(std::launch::async,
                                  [&] { return KvStore::open(folder_, "board.json", log_); });
        // Opening the pipe for writing lets a blocked reader continue, and closing it at once
        // gives that reader an end of file. O_NONBLOCK keeps this open from waiting itself if no
        // reader is there.
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << c.what << ": opening the store blocked";
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        }
        auto store = opening.get();
        ASSERT_TRUE(store) << store.error();
        const auto& load = store.value().last_load();
        EXPECT_EQ(load.kind, StoreLoad::Kind::Unreadable) << c.what;
        // For an unreadable file the path is the original one, because nothing was moved. After
        // KeptAside it names the copy instead.
        EXPECT_EQ(load.path, path);
        EXPECT_EQ(load.error, c.error) << c.what;
        ASSERT_EQ(logged_.size(), 1u) << c.what;
        EXPECT_NE(logged_[0].find(c.error), std::string::npos);
        EXPECT_EQ(store.value().length(), 0u);

        store.value().set("board", 1);
        // The entry was accepted in memory, yet the save is refused because of how the load ended,
        // and the error names the file that stands in the way.
        auto saved = store.value().save();
        ASSERT_FALSE(saved) << c.what;
        EXPECT_NE(saved.error().find(path.string()), std::string::npos);
        EXPECT_EQ(files(), std::vector<std::string>{"board.json"}) << c.what;
    }
    // The folder still holds the last case, the link to the device, which a rename over it would
    // have replaced with a regular file.
    EXPECT_TRUE(fs::is_symlink(folder_ / "board.json"));
}

TEST_F(kv_store, ADamagedFileThatCannotBeSetAsideIsUnreadableAndKept) {
    // Permission bits do not stop the superuser, so the rename would succeed and the case could
    // not arise.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser renames in any folder";
    write(folder_ / "board.json", "{ damaged");
    // Mode 0500 still lets the file be opened and read but forbids renaming entries. It is set
    // back right after the open, before any assertion can end the test, so that TearDown can
    // delete the folder.
    ASSERT_EQ(::chmod(folder_.c_str(), 0500), 0);
    auto store = KvStore::open(folder_, "board.json", log_);
    ::chmod(folder_.c_str(), 0700);
    ASSERT_TRUE(store);
    EXPECT_EQ(store.value().last_load().kind, StoreLoad::Kind::Unreadable);
    // The folder is writable again by now, so this failure comes from the remembered load outcome
    // and not from permissions.
    EXPECT_FALSE(store.value().save());
    EXPECT_EQ(read(folder_ / "board.json"), "{ damaged");
}

TEST_F(kv_store, ReloadSetsADamagedFileAsideAndLogsIt) {
    write(folder_ / "board.json", R"({"board":1})");
    auto store = KvStore::open(folder_, "board.json", log_);
    ASSERT_TRUE(store);
    write(folder_ / "board.json", "{");
    const auto& load = store.value().reload();
    EXPECT_EQ(load.kind, StoreLoad::Kind::KeptAside);
    EXPECT_EQ(read(load.path), "{");
    EXPECT_EQ(store.value().length(), 0u);
    // The first open loaded a good file and logged nothing, so the single message belongs to the
    // reload.
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_NE(logged_[0].find(load.path.string()), std::string::npos);
}

TEST_F(kv_store, KeepAsideMovesContentTheUserCannotUseAndTheNextSaveWritesAfresh) {
    write(folder_ / "board.json", R"({"board":"text"})");
    auto store = KvStore::open(folder_, "board.json", log_);
    ASSERT_TRUE(store);
    // The file is valid JSON and loaded normally, so only the caller can judge it unusable. The
    // call then ends as damage does: the file is renamed, the entries are emptied and saving stays
    // allowed.
    const auto& load = store.value().keep_aside();
    EXPECT_EQ(load.kind, StoreLoad::Kind::KeptAside);
    EXPECT_EQ(load.path.filename().string().rfind("board.json.corrupt-", 0), 0u);
    EXPECT_EQ(read(load.path), R"({"board":"text"})");
    EXPECT_FALSE(store.value().has("board"));
    store.value().set("board", json{{"columns", json::array()}});
    ASSERT_TRUE(store.value().save());
    EXPECT_EQ(read(load.path), R"({"board":"text"})");
    EXPECT_EQ(json::parse(read(folder_ / "board.json"))["board"]["columns"], json::array());
}

TEST_F(kv_store, ALinkedStoreStaysALinkAndItsTargetGetsTheSave) {
    // The target lies outside the store's folder, so the save has to follow the link to reach it.
    const auto synced = root_ / "synced" / "kestro-board.json";
    write(synced, R"({"board":1})");
    fs::create_directories(folder_);
    fs::create_symlink(synced, folder_ / "board.json");
    auto store = KvStore::open(folder_, "board.json", log_);
    ASSERT_TRUE(store);
    EXPECT_EQ(store.value().get("board"), json(1));
    store.value().set("board", 2);
    // The second save in the message runs only if the first one failed, because the macro
    // evaluates what is streamed into it only on failure.
    ASSERT_TRUE(store.value().save()) << store.value().save().error();
    EXPECT_TRUE(fs::is_symlink(folder_ / "board.json"));
    EXPECT_EQ(json::parse(read(synced))["board"], 2);
    EXPECT_EQ(files(), std::vector<std::string>{"board.json"});

    // A link that leads nowhere is not replaced by a file.
    fs::remove(synced);
    EXPECT_FALSE(store.value().save());
    EXPECT_TRUE(fs::is_symlink(folder_ / "board.json"));
}

TEST_F(kv_store, OpeningRemovesTemporaryFilesWhoseWriterIsGoneAndKeepsALiveWritersOnes) {
    fs::create_directories(folder_);
    // A writer in another process holds its temporary file, as a save does until its rename.
    int ready[2];
    // The child writes one byte after it has the lock, so once the parent's read returns, the live
    // file exists and is locked.
    ASSERT_EQ(::pipe(ready), 0);
    const auto live = folder_ / "board.json.tmp-Live01";
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(live.c_str(), O_WRONLY | O_CREAT, 0600);
        // An flock lock belongs to the open file and goes away when the process dies, which lets
        // an opening store tell a live writer from a dead one. _exit ends the child without
        // running the test program's exit handlers.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Only the two Dead files qualify for removal: this store's prefix, six characters after it, a
    // regular file and no lock. "Other1" has another store's prefix, "notours" has seven
    // characters, and "Folder" has six but is a directory.
    write(folder_ / "board.json.tmp-Dead01", "half a save");
    write(folder_ / "board.json.tmp-Dead02", "");
    write(folder_ / "settings.json.tmp-Other1", "another store's");
    write(folder_ / "board.json.tmp-notours", "not a name of ours");
    fs::create_directory(folder_ / "board.json.tmp-Folder");

    ASSERT_TRUE(KvStore::open(folder_, "board.json", log_));
    EXPECT_EQ(files(),
              (std::vector<std::string>{"board.json.tmp-Folder", "board.json.tmp-Live01",
                                        "board.json.tmp-notours", "settings.json.tmp-Other1"}));

    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Killing the writer released its lock, and waitpid made sure it was gone before this open, so
    // Live01 is now removed too.
    ASSERT_TRUE(KvStore::open(folder_, "board.json", log_));
    EXPECT_EQ(files(), (std::vector<std::string>{"board.json.tmp-Folder", "board.json.tmp-notours",
                                                 "settings.json.tmp-Other1"}));
}

TEST_F(kv_store, FailedSaveReportsTheSystemErrorAndLeavesNoTemporaryFile) {
    auto store = KvStore::open(folder_, "board.json", log_);
    ASSERT_TRUE(store);
    store.value().set("board", 2);
    // The store was opened while the file was missing, so saving is allowed and the attempt gets
    // as far as the rename.
    write(folder_ / "board.json" / "keep", "kept");  // a folder in the way of the rename
    auto saved = store.value().save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
    EXPECT_EQ(files(), std::vector<std::string>{"board.json"});
    EXPECT_EQ(read(folder_ / "board.json" / "keep"), "kept");
}

TEST_F(kv_store, OffersTheWholeGrantOfOperations) {
    auto opened = KvStore::open(folder_, "s.json", log_);
    ASSERT_TRUE(opened);
    KvStore& store = opened.value();
    store.set("b", 2);
    store.set("a", json{{"x", true}});
    EXPECT_TRUE(store.has("a"));
    EXPECT_FALSE(store.remove("missing"));
    // Keys come back sorted although "b" was set first, and values follow the order of their keys.
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.values(), (std::vector<json>{json{{"x", true}}, 2}));
    ASSERT_TRUE(store.save());

    store.clear();
    EXPECT_EQ(store.length(), 0u);
    // clear emptied only the memory, so the reload brings both saved entries back from disk.
    EXPECT_EQ(store.reload().kind, StoreLoad::Kind::Loaded);
    EXPECT_EQ(store.length(), 2u);
    store.reset();
    EXPECT_FALSE(store.has("b"));
}

TEST_F(kv_store, RegistryKeepsOneStorePerFileName) {
    KvStores stores(folder_, log_);
    auto board = stores.open("board.json");
    ASSERT_TRUE(board);
    board.value()->set("board", 1);
    auto again = stores.open("board.json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), board.value());
    // The value was never saved, so the second open can see it only by sharing the first one's
    // store.
    EXPECT_EQ(again.value()->get("board"), json(1));
    EXPECT_FALSE(stores.open("../board.json"));
}

}  // namespace
}  // namespace kestro

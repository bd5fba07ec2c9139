/*
 * Exercises the JSON key-value store against real files in a throwaway folder. A test opens a
 * store by folder and file name, changes it in memory, saves it, and then looks at the disk with
 * its own read and list helpers. Opening and saving return either a result or an error text, so
 * the outcome is checked before the store inside is used. Messages sent to the log callback are
 * collected, which shows whether a damaged file was reported.
 */
#include "lib/kv_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// GoogleTest builds a new fixture object for each test, so the folder and the collected messages
// start fresh every time.
class kv_store : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv_store_test-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
        // writable buffer and the path is taken from it afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Named but not created: several tests rely on the folder being absent until something is
        // written.
        folder_ = root_ / "share" / "com.kestro.app";
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the next step opens a store.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order; sorting lets tests compare whole lists and index
        // into them.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_;
    fs::path folder_;
    std::vector<std::string> logged_;
    // Captures this fixture by pointer, so whatever keeps the callback must not outlive the test.
    StoreLog log_ = [this](const std::string& message) { logged_.push_back(message); };
};

TEST_F(kv_store, MissingFileIsAnEmptyStoreAndSaveCreatesAPrivateFolder) {
    auto store = KvStore::open(folder_, "board.json", log_);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store.value().length(), 0u);
    EXPECT_FALSE(store.value().get("board"));
    // Opening and reading alone must leave the disk untouched; the folder appears with the first
    // save.
    EXPECT_FALSE(fs::exists(folder_));

    store.value().set("board", json{{"columns", json::array()}});
    ASSERT_TRUE(store.value().save());
    struct stat info {};
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits: access for the
    // owner and nobody else.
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
    // Comparing parsed values keeps the check independent of spacing and key order in the file.
    EXPECT_EQ(json::parse(read(folder_ / "settings.json")),
              (json{{"settings", {{"mode", "freeform"}}}}));
    auto again = KvStore::open(folder_, "settings.json", log_);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value().entries(), store.value().entries());
}

TEST_F(kv_store, DamagedFileIsSetAsideWithItsBytesAndTheStoreStartsEmpty) {
    // Four kinds of damage: JSON cut off midway, valid JSON that is not an object, no bytes at
    // all, and a string holding a byte that is not UTF-8.
    const std::vector<std::string> damaged = {"{\"board\": {\"columns\": [", "[1, 2]", "",
                                              std::string("{\"a\":\"\xff\"}")};
    for (const auto& bytes : damaged) {
        // SetUp runs once per test, not per round, so the loop clears the folder and messages
        // itself.
        fs::remove_all(folder_);
        logged_.clear();
        write(folder_ / "board.json", bytes);

        auto store = KvStore::open(folder_, "board.json", log_);
        ASSERT_TRUE(store) << store.error();
        EXPECT_EQ(store.value().length(), 0u);
        auto names = files();
        ASSERT_EQ(names.size(), 1u) << bytes;
        EXPECT_EQ(names[0].rfind("board.json.corrupt-", 0), 0u) << names[0];
        // Only the length is compared because the time stamp varies: a 19-character prefix and a
        // 16-character stamp make 35.
        EXPECT_EQ(names[0].size(), std::string("board.json.corrupt-20261215T120000Z").size());
        EXPECT_EQ(read(folder_ / names[0]), bytes);
        ASSERT_EQ(logged_.size(), 1u);
        EXPECT_NE(logged_[0].find(names[0]), std::string::npos);

        // A save after the damage writes a new board.json and must leave the copy set aside as it
        // was.
        store.value().set("board", 1);
        ASSERT_TRUE(store.value().save());
        EXPECT_EQ(read(folder_ / names[0]), bytes);
    }
}

TEST_F(kv_store, ASecondDamagedCopyDoesNotReplaceTheFirst) {
    write(folder_ / "board.json", "first");
    ASSERT_TRUE(KvStore::open(folder_, "board.json", log_));
    write(folder_ / "board.json", "second");
    ASSERT_TRUE(KvStore::open(folder_, "board.json", log_));
    auto names = files();
    ASSERT_EQ(names.size(), 2u);
    // Names are sorted, so this also requires the later copy to sort after the earlier one, even
    // when both opens fall within the same second.
    EXPECT_EQ(read(folder_ / names[0]) + read(folder_ / names[1]), "firstsecond");
}

TEST_F(kv_store, RefusesNamesThatAreNotPlainFileNames) {
    // The explicit length 3 keeps the zero byte inside the name; without it the string would end
    // at "a".
    const std::vector<std::string> refused = {
        "", ".", "..", "../board.json", "a/b.json", "/etc/passwd", std::string("a\0b", 3)};
    for (const auto& name : refused) {
        auto store = KvStore::open(folder_, name, log_);
        ASSERT_FALSE(store) << name;
        EXPECT_EQ(store.error().rfind("Invalid store file name", 0), 0u);
    }
    EXPECT_FALSE(fs::exists(folder_));
    // Two leading dots are fine when more follows, so the name is judged as a whole and not by its
    // prefix.
    EXPECT_TRUE(KvStore::open(folder_, "..json", log_));
}

TEST_F(kv_store, ReadErrorsCarryTheSystemMessageAndDoNotTouchTheFile) {
    // A folder in the file's place exists but cannot be read as a file, which forces a read error
    // rather than the missing-file case.
    fs::create_directories(folder_ / "board.json");
    auto store = KvStore::open(folder_, "board.json", log_);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(folder_ / "board.json"));
}

TEST_F(kv_store, FailedSaveReportsTheSystemErrorAndLeavesNoTemporaryFile) {
    auto store = KvStore::open(folder_, "board.json", log_);
    ASSERT_TRUE(store);
    store.value().set("board", 2);
    // Must come after open: had the folder been there earlier, opening would have failed and save
    // would never be reached.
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
    // "b" was set first, yet keys come out sorted, and values follow the order of their keys.
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.values(), (std::vector<json>{json{{"x", true}}, 2}));
    ASSERT_TRUE(store.save());

    // Clearing changes memory only; the reload brings both saved entries back from the file.
    store.clear();
    EXPECT_EQ(store.length(), 0u);
    ASSERT_TRUE(store.reload(log_));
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
    // Both opens give a pointer to the same store, so the unsaved value set through one is visible
    // through the other.
    EXPECT_EQ(again.value(), board.value());
    EXPECT_EQ(again.value()->get("board"), json(1));
    EXPECT_FALSE(stores.open("../board.json"));
}

}  // namespace
}  // namespace kestro

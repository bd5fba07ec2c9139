/*
 * Checks path validation, the UTF-8 check, and reading, writing and keeping copies of JSON files
 * in a real temporary folder. `DataFiles` remembers what it last read or wrote for a file, and a
 * write compares the file on disk with that before replacing it. Content it has not seen is copied
 * aside and then replaced; content changed since it was seen stays, and the new version goes into
 * a conflict copy beside it. Tests play the outside program by writing with `put`, which bypasses
 * that memory, so the order of `put`, `read` and `write` decides each result.
 */
#include "lib/store/data_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/text/utf8.hpp"
#include "test_files.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using data_file::DataFiles;

// `refusal` is the complete error text, so a row also fixes which check speaks first when several
// would refuse the path.
struct PathCase {
    std::string path;
    std::string refusal;  // empty when the path passes
};

class ValidateDataPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ValidateDataPath, AppliesTheChecksInOrder) {
    const auto result = data_file::validateDataPath(GetParam().path);
    if (GetParam().refusal.empty()) {
        ASSERT_TRUE(result.ok()) << result.error();
        // A passing path comes back as given: "/data/./board.json" keeps its "./".
        EXPECT_EQ(result.value(), GetParam().path);
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), GetParam().refusal);
    }
}

const std::string kAbsolute = "Path must be absolute";
const std::string kParent = "Path must not contain ..";
const std::string kJson = "Only .json files are allowed";

// "/data/notes..json" passes because ".." counts only as a whole path component. "/data/.json"
// fails because a name that merely starts with a dot has no extension. The NUL row gives its
// length, 6 + 1 + 5 = 12, since a plain C string would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidateDataPath,
    ::testing::Values(PathCase{"/data/board.json", ""}, PathCase{"/data/notes..json", ""},
                      PathCase{"/data/.hidden.json", ""}, PathCase{"/board.json", ""},
                      PathCase{"/data/./board.json", ""},
                      // Absolute comes first, then "..", then the extension.
                      PathCase{"board.json", kAbsolute}, PathCase{"\\board.json", kAbsolute},
                      PathCase{"C:\\data\\board.json", kAbsolute},
                      PathCase{"../x/board.txt", kAbsolute}, PathCase{"", kAbsolute},
                      PathCase{"/data/../board.json", kParent},
                      PathCase{"/data/../board.txt", kParent},
                      PathCase{"/data/board.json/..", kParent}, PathCase{"/data/board.JSON", kJson},
                      PathCase{"/data/board.Json", kJson}, PathCase{"/data/board", kJson},
                      PathCase{"/data/.json", kJson}, PathCase{"/data/board.json.tmp", kJson},
                      PathCase{"/data/board.", kJson}, PathCase{"/", kJson},
                      // A folder, even one named like a data file.
                      PathCase{"/data/dir.json/", kJson}, PathCase{"/data/dir.json//", kJson},
                      // The system would stop at the NUL and open "/tmp/a".
                      PathCase{std::string("/tmp/a\0.json", 12),
                               "Path must not contain a NUL byte"}));

// The refused rows are well-formed at a glance but not valid: C0 AF is a two-byte form of "/", ED
// A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
TEST(Utf8, AcceptsUtf8AndRefusesWhatIsNot) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"", true},
        {"plain {\"a\": 1}", true},
        {"\xEF\xBB\xBF{}", true},                             // byte order mark
        {"K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x93\x8C", true},  // 2, 3 and 4 bytes
        {"\xC3", false},                                      // cut short
        {"\xC3\x28", false},                                  // bad continuation
        {"\xC0\xAF", false},                                  // overlong
        {"\xED\xA0\x80", false},                              // surrogate
        {"\xF4\x90\x80\x80", false},                          // past U+10FFFF
        {"\xFF", false},
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(utf8::is_valid(bytes), valid) << bytes;
}

// Each test gets an empty folder and a new `files_` that has seen nothing yet, so no test inherits
// known content from another.
class DataFileIo : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testing_files::fresh_folder("kestro-data"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file when this returns. Binary mode keeps line ends as given.
    static void put(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Lists the top level only, folders and links included. Directory order is unspecified, so the
    // names are sorted to be comparable.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The contents of the files whose names start with `prefix`, sorted.
    std::vector<std::string> copies(const std::string& prefix) const {
        // Returns contents instead of names because the rest of a copy's name varies. The prefixes
        // tell the two kinds apart: "conflict-kestro-" holds our version, "conflict-2" the content
        // that was replaced.
        std::vector<std::string> out;
        for (const auto& name : names()) {
            if (name.starts_with(prefix)) out.push_back(get(path(name)));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
    DataFiles files_;
};

// The mark and the CRLF come back byte for byte. The lone E4 is followed by "s", which is no
// continuation byte, so the file is refused instead of being repaired.
TEST_F(DataFileIo, ReadKeepsAByteOrderMarkAndRefusesNonUtf8) {
    put(path("bom.json"), "\xEF\xBB\xBF{\"a\":1}\r\n");
    put(path("latin1.json"), "{\"name\":\"K\xE4se\"}");
    EXPECT_EQ(files_.read(path("bom.json")).value(), "\xEF\xBB\xBF{\"a\":1}\r\n");
    EXPECT_EQ(files_.read(path("latin1.json")).error(), "stream did not contain valid UTF-8");
}

TEST_F(DataFileIo, ReadGivesTheSystemsErrors) {
    fs::create_directory(path("folder.json"));
    EXPECT_EQ(files_.read(path("missing.json")).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(files_.read(path("folder.json")).error(), "Is a directory (os error 21)");
    // Nothing ever writes to this pipe, so a read that waited for data would hang the test; it
    // must be turned down instead.
    ASSERT_EQ(mkfifo(path("pipe.json").c_str(), 0600), 0);
    // A pipe would block the host until something writes to it.
    EXPECT_EQ(files_.read(path("pipe.json")).error(), "Invalid argument (os error 22)");
}

TEST_F(DataFileIo, WriteReplacesWithExactlyTheNewContent) {
    const auto target = path("board.json");
    // The old text is longer on purpose: overwriting in place without cutting the file would leave
    // its tail behind the new content.
    put(target, "{\"old\": \"a much longer document than the new one\"}");
    // Reading makes the old content known, so the write that follows may replace it without a
    // conflict copy.
    ASSERT_TRUE(files_.read(target).ok());
    ASSERT_TRUE(files_.write(target, "{}\n").ok());
    EXPECT_EQ(get(target), "{}\n");
    // Our own write is known too: the next one needs no conflict copy either.
    ASSERT_TRUE(files_.write(target, "\xEF\xBB\xBF[1]").ok());
    EXPECT_EQ(get(target), "\xEF\xBB\xBF[1]");
    // A single name left means that neither a temporary file nor a conflict copy remains.
    EXPECT_EQ(names(), std::vector<std::string>{"board.json"});
}

TEST_F(DataFileIo, WriteCreatesANewFileAndKeepsPermissionsOfAReplacedOne) {
    ASSERT_TRUE(files_.write(path("new.json"), "[]").ok());
    EXPECT_EQ(get(path("new.json")), "[]");
    // A mode narrower than usual makes the check meaningful: a replacement file created with
    // default permissions would open the data to others.
    ASSERT_EQ(chmod(path("new.json").c_str(), 0600), 0);
    ASSERT_TRUE(files_.write(path("new.json"), "[1]").ok());
    struct stat info {};
    ASSERT_EQ(stat(path("new.json").c_str(), &info), 0);
    // The mask strips the file type bits, which `st_mode` holds as well.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The three paths fail one check each: the "..", the extension and the missing root. Both
// operations must refuse before touching the disk.
TEST_F(DataFileIo, RefusedPathsTouchNothing) {
    for (const std::string& refused :
         {path("../escape.json"), path("board.txt"), std::string("relative.json")}) {
        EXPECT_FALSE(files_.write(refused, "{}").ok()) << refused;
        EXPECT_FALSE(files_.read(refused).ok()) << refused;
    }
    EXPECT_TRUE(names().empty());
    // The first path would have landed beside the test folder, where `names` does not look.
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.json"));
}

TEST_F(DataFileIo, MissingFolderFailsAndCreatesNothing) {
    const auto written = files_.write(path("missing/board.json"), "{}");
    EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
    EXPECT_TRUE(names().empty());
}

// The write goes through a file called like the target plus ".tmp". When that name is taken by a
// folder, the write fails before the target is reached, so the old content survives.
TEST_F(DataFileIo, AFolderNamedLikeTheTemporaryFileFailsAndKeepsTheTarget) {
    const auto target = path("board.json");
    put(target, "old");
    ASSERT_TRUE(files_.read(target).ok());
    fs::create_directory(path("board.json.tmp"));
    EXPECT_EQ(files_.write(target, "new").error(), "Is a directory (os error 21)");
    EXPECT_EQ(get(target), "old");
}

// Following the link would overwrite a file elsewhere with the new content. Opening it has to fail
// instead, which also leaves the target uncreated.
TEST_F(DataFileIo, ATemporaryFileThatIsASymlinkIsNotFollowed) {
    const auto outside = path("outside.txt");
    put(outside, "keep me");
    fs::create_symlink(outside, path("board.json.tmp"));
    EXPECT_EQ(files_.write(path("board.json"), "new").error(),
              "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(get(outside), "keep me");
    EXPECT_FALSE(fs::exists(path("board.json")));
}

// A link in the folder part of a path is followed as usual, so the file appears in "real".
TEST_F(DataFileIo, WorksThroughASymlinkedFolderAndFailsCleanlyOnOverlongNames) {
    fs::create_directory(path("real"));
    fs::create_directory_symlink(path("real"), path("link"));
    ASSERT_TRUE(files_.write(path("link/board.json"), "{}").ok());
    EXPECT_EQ(get(path("real/board.json")), "{}");

    // 251 + ".json" fits a name; its temporary file does not.
    const auto longest = path(std::string(251, 'n') + ".json");
    EXPECT_EQ(files_.write(longest, "{}").error(), "File name too long (os error 36)");
    const auto too_long = path(std::string(300, 'n') + ".json");
    EXPECT_EQ(files_.read(too_long).error(), "File name too long (os error 36)");
    // The refused names left neither a target nor a temporary file.
    EXPECT_EQ(names(), (std::vector<std::string>{"link", "real"}));
}

TEST_F(DataFileIo, ContentNobodyHereHasSeenIsKeptAsAConflictCopyThenReplaced) {
    const auto target = path("kestro.json");
    put(target, "from the other device");
    // Never read by this process (or unreadable at start): nothing here was made from it.
    const auto written = files_.write(target, "ours 1");
    ASSERT_TRUE(written.ok()) << written.error();
    // The result has two layers: `ok` says nothing failed, and the optional inside is empty when
    // the target was replaced, or holds the path of the copy when our version went beside it.
    EXPECT_FALSE(written.value());
    EXPECT_EQ(get(target), "ours 1");
    EXPECT_EQ(copies("kestro.conflict-2"), std::vector<std::string>{"from the other device"});
}

// Unlike unseen content, this file was read and then changed, so our version is based on an
// outdated one. The outside edit keeps the name and ours becomes the copy.
TEST_F(DataFileIo, AnOutsideChangeStaysAndOurVersionGoesBesideItOncePerContent) {
    const auto target = path("kestro.json");
    put(target, "first");
    ASSERT_TRUE(files_.read(target).ok());
    put(target, "edited elsewhere");
    const auto kept = files_.write(target, "ours 1");
    ASSERT_TRUE(kept.ok() && kept.value()) << kept.error();
    const auto name = fs::path(*kept.value()).filename().string();
    EXPECT_TRUE(name.starts_with("kestro.conflict-kestro-") && name.ends_with(".json")) << name;
    EXPECT_EQ(get(*kept.value()), "ours 1");
    EXPECT_EQ(get(target), "edited elsewhere");
    // Tried again with the same content: the same copy, no second one.
    EXPECT_EQ(files_.write(target, "ours 1").value(), kept.value());
    EXPECT_EQ(copies("kestro.conflict-kestro-"), std::vector<std::string>{"ours 1"});

    // Once the other version is read, ours may replace it.
    ASSERT_TRUE(files_.read(target).ok());
    // The read made "edited elsewhere" the known content, so the empty optional here means a
    // normal replacement.
    ASSERT_FALSE(files_.write(target, "ours 2").value());
    EXPECT_EQ(get(target), "ours 2");
}

// In round 1, "ours 1" replaces the known "theirs", and the tool puts "theirs" back. The file now
// differs from our last write, so "ours 1 more" goes beside it. Having read "theirs" earlier does
// not count; the latest known content does.
TEST_F(DataFileIo, ASyncToolPuttingBackTheSameVersionLosesNoneOfOurs) {
    const auto target = path("kestro.json");
    put(target, "theirs");
    ASSERT_TRUE(files_.read(target).ok());
    for (int i = 1; i <= 3; ++i) {
        const auto ours = "ours " + std::to_string(i);
        ASSERT_FALSE(files_.write(target, ours).value());
        put(target, "theirs");
        // The next save finds the tool's version: ours goes beside it, and theirs is loaded.
        ASSERT_TRUE(files_.write(target, ours + " more").value());
        ASSERT_EQ(files_.read(target).value(), "theirs");
    }
    EXPECT_EQ(copies("kestro.conflict-kestro-"),
              (std::vector<std::string>{"ours 1 more", "ours 2 more", "ours 3 more"}));
    // The other version was read before being replaced, so no copy of it is needed.
    EXPECT_TRUE(copies("kestro.conflict-2").empty());
}

// Takes the call through its cases: nothing written yet, our write still in place, and our write
// replaced outside. Only the last one makes a copy, and repeating the call adds no second one.
TEST_F(DataFileIo, AtExitALastWriteReplacedOutsideIsKeptOnce) {
    const auto target = path("kestro.json");
    files_.keep_replaced_writes();
    ASSERT_FALSE(files_.write(target, "ours").value());
    files_.keep_replaced_writes();
    EXPECT_EQ(names(), std::vector<std::string>{"kestro.json"});

    put(target, "theirs");
    files_.keep_replaced_writes();
    files_.keep_replaced_writes();
    EXPECT_EQ(copies("kestro.conflict-kestro-"), std::vector<std::string>{"ours"});
    EXPECT_EQ(get(target), "theirs");
}

// The target name is taken by a folder, which a file cannot replace. The failed write has to clean
// up after itself, leaving just that folder.
TEST_F(DataFileIo, AFailedRenameLeavesNoTemporaryFile) {
    fs::create_directory(path("kestro.json"));
    EXPECT_EQ(files_.write(path("kestro.json"), "new").error(), "Is a directory (os error 21)");
    EXPECT_EQ(names(), std::vector<std::string>{"kestro.json"});
}

// The unseen content is copied aside although the write then fails, so the three failed tries and
// the successful fourth must share one copy.
TEST_F(DataFileIo, ABlockedWriteKeepsUnseenContentOnceHoweverOftenItIsTried) {
    const auto target = path("kestro.json");
    put(target, "from the other device");
    fs::create_directory(path("kestro.json.tmp"));  // every write fails at its temporary file
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(files_.write(target, "ours").ok());
    fs::remove(path("kestro.json.tmp"));
    ASSERT_TRUE(files_.write(target, "ours").ok());

    EXPECT_EQ(copies("kestro.conflict-2"), std::vector<std::string>{"from the other device"});
    EXPECT_EQ(get(target), "ours");
}

TEST_F(DataFileIo, KeepingAsideCopiesTheFileUnderANewNameEachTime) {
    const auto target = path("kestro.json");
    put(target, "{ half a bo");
    // Sets a mode that a copy made with default permissions would not match, for the comparison in
    // the loop.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const auto first = files_.keep_aside(target);
    const auto second = files_.keep_aside(target);
    ASSERT_TRUE(first.ok() && second.ok()) << first.error() << second.error();
    // Both calls come right after each other on unchanged content, so the name must differ even
    // then; unlike conflict copies, equal content is not merged.
    EXPECT_NE(first.value(), second.value());
    for (const auto& kept : {first.value(), second.value()}) {
        const auto name = fs::path(kept).filename().string();
        EXPECT_EQ(fs::path(kept).parent_path(), dir_);
        EXPECT_TRUE(name.starts_with("kestro.corrupt-") && name.ends_with(".json")) << name;
        EXPECT_EQ(get(kept), "{ half a bo");
        EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    // The damaged file is copied, not moved, so it is still there under its own name.
    EXPECT_EQ(get(target), "{ half a bo");

    // Through a link, the copy lies beside the file the link leads to.
    fs::create_directories(path("synced"));
    put(path("synced/board.json"), "[");
    fs::create_symlink(path("synced/board.json"), path("board.json"));
    const auto linked = files_.keep_aside(path("board.json"));
    ASSERT_TRUE(linked.ok()) << linked.error();
    EXPECT_EQ(fs::path(linked.value()).parent_path(), dir_ / "synced");
    EXPECT_EQ(get(linked.value()), "[");
}

// The path checks for reading and writing apply here too, and a failure must not leave an empty or
// partial copy.
TEST_F(DataFileIo, KeepingAsideWhatCannotBeCopiedFailsAndLeavesNothing) {
    const auto before = names();
    EXPECT_EQ(files_.keep_aside(path("missing.json")).error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(files_.keep_aside("relative.json").error(), data_file::kNotAbsolute);
    EXPECT_EQ(files_.keep_aside(path("notes.txt")).error(), data_file::kNotJson);
    EXPECT_EQ(names(), before);
}

// Replacing a file by renaming another over it would replace the link itself. The link has to be
// resolved first, so that the file in "synced" changes and the link stays.
TEST_F(DataFileIo, WritingThroughALinkKeepsTheLinkAndReplacesTheFileItLeadsTo) {
    fs::create_directories(path("synced"));
    const auto real = path("synced/kestro.json");
    put(real, "{}");
    const auto link = path("kestro.json");
    fs::create_symlink(real, link);

    ASSERT_EQ(files_.read(link).value(), "{}");
    ASSERT_TRUE(files_.write(link, "[1]").ok());
    ASSERT_TRUE(files_.write(link, "[2]").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), real);
    EXPECT_EQ(get(real), "[2]");
    // Seen content: no conflict copy; the temporary file was in the target's folder and is gone.
    EXPECT_EQ(names(), (std::vector<std::string>{"kestro.json", "synced"}));
    EXPECT_EQ(fs::directory_iterator(path("synced"))->path(), real);

    // A relative link and a chain of links lead to the same file.
    fs::create_symlink("synced/kestro.json", path("relative.json"));
    // This link leads to "kestro.json", itself a link, so two steps are needed to reach the real
    // file.
    fs::create_symlink(link, path("chain.json"));
    ASSERT_TRUE(files_.write(path("relative.json"), "[3]").ok());
    ASSERT_TRUE(files_.write(path("chain.json"), "[4]").ok());
    EXPECT_EQ(get(real), "[4]");
    EXPECT_TRUE(fs::is_symlink(path("relative.json")) && fs::is_symlink(path("chain.json")));
}

TEST_F(DataFileIo, ALinkMustLeadToAnExistingJsonFile) {
    put(path("notes.txt"), "keep me");
    fs::create_directory(path("folder.json"));
    // Each destination is paired with a part of the expected error. The link is called
    // "kestro.json" in each case, so the checks must look at where it leads and not just at its
    // own name.
    const std::vector<std::pair<std::string, std::string>> links = {
        {path("notes.txt"), "Only .json files are allowed"},
        {path("missing/kestro.json"), "leads to no existing file"},
        {path("folder.json"), "not a regular file"},
        {"/dev/null", "not a regular file"},
    };
    for (const auto& [destination, why] : links) {
        // Removes the link of the round before and not what it led to. In the first round there is
        // nothing to remove, which is no error.
        fs::remove(path("kestro.json"));
        fs::create_symlink(destination, path("kestro.json"));
        const auto written = files_.write(path("kestro.json"), "new");
        ASSERT_FALSE(written.ok()) << destination;
        EXPECT_NE(written.error().find(why), std::string::npos) << written.error();
        EXPECT_TRUE(fs::is_symlink(path("kestro.json")));
    }
    EXPECT_EQ(get(path("notes.txt")), "keep me");
    // Neither a file at the missing destination's place nor a temporary one was created by the
    // refused writes.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder.json", "kestro.json", "notes.txt"}));
}

}  // namespace
}  // namespace kestro

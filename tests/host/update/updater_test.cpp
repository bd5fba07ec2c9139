/*
 * Tests updating from its separate steps up to a whole install: version order, manifest parsing,
 * signature checks, the check for an executable, and then the updater. Keys and signatures come
 * from the minisign command-line tool, which the shell must be able to find. One fixture makes
 * them once per suite in a shared folder. A second one builds on it, giving each test a fresh
 * program folder and a map from addresses to bytes in place of the network. There a check yields a
 * handle whose id starts the install, and promises bring both results back to the test.
 */
#include "lib/update/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lib/update/minisign.hpp"
#include "lib/update/self_install.hpp"
#include "lib/update/semver.hpp"
#include "lib/update/update_manifest.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so a missing file shows up
// later as a wrong comparison.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const auto text = content.str();
    return Bytes(text.begin(), text.end());
}

// A small program for this processor, standing for a new version.
const fs::path kSmallProgram = "/usr/bin/true";

std::string read_text(const fs::path& path) {
    const auto bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Opening for output truncates, so the bytes given become the whole content of the file.
void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Encodes with the standard alphabet and padding, three bytes to four characters: "new" is
// 0x6E6577, which splits into 27, 38, 21 and 55 and gives "bmV3".
std::string base64_of(const std::string& text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for texts shorter than two bytes.
    for (; i + 2 < text.size(); i += 3) {
        // Each char goes through uint8_t first. Where char is signed, a byte of 0x80 or more would
        // otherwise be sign-extended and overwrite the bits of its neighbours.
        const auto n = (std::uint32_t(std::uint8_t(text[i])) << 16) |
                       (std::uint32_t(std::uint8_t(text[i + 1])) << 8) | std::uint8_t(text[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
    }
    // One or two bytes are left over, and the missing ones count as zero bits. "a" gives "YQ=="
    // and "ab" gives "YWI=", so the last character is a pad in both cases and the third only when
    // a single byte is left.
    if (i < text.size()) {
        std::uint32_t n = std::uint32_t(std::uint8_t(text[i])) << 16;
        if (i + 1 < text.size()) n |= std::uint32_t(std::uint8_t(text[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < text.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// ---- semantic versions

struct VersionCase {
    std::string offered;
    std::string running;
    int expected;  // 1 newer, 0 not newer, -1 an error
};

class IsNewer : public ::testing::TestWithParam<VersionCase> {};

TEST_P(IsNewer, ComparesBySemanticVersionPrecedence) {
    const auto& c = GetParam();
    const auto newer = semver::is_newer(c.offered, c.running);
    // An invalid version must come back as an error and not as "not newer". The return keeps
    // value() from being asked of a failed result.
    if (c.expected < 0) {
        ASSERT_FALSE(newer.ok()) << c.offered << " vs " << c.running;
        return;
    }
    ASSERT_TRUE(newer.ok()) << newer.error();
    EXPECT_EQ(newer.value(), c.expected == 1) << c.offered << " vs " << c.running;
}

// The alpha rows pin the order of pre-release parts: numbers compare as numbers, a number ranks
// below a word, and a longer list ranks above its own beginning. The row of twenty nines does not
// fit in 64 bits and has to be an error rather than wrap to a small number. The last row puts the
// invalid text on the running side, so both arguments are covered.
INSTANTIATE_TEST_SUITE_P(
    Table, IsNewer,
    ::testing::Values(
        VersionCase{"0.31.0", "0.30.0", 1}, VersionCase{"0.30.0", "0.30.0", 0},
        VersionCase{"0.29.9", "0.30.0", 0}, VersionCase{"1.0.0", "0.99.99", 1},
        // Numbers, not text: 10 is after 9.
        VersionCase{"0.30.10", "0.30.9", 1},
        // A pre-release is lower than its release, higher than the one before.
        VersionCase{"0.31.0-beta.1", "0.30.0", 1}, VersionCase{"0.30.0-rc.1", "0.30.0", 0},
        VersionCase{"0.30.0", "0.30.0-rc.1", 1}, VersionCase{"1.0.0-alpha.10", "1.0.0-alpha.9", 1},
        VersionCase{"1.0.0-alpha.beta", "1.0.0-alpha.1", 1},
        VersionCase{"1.0.0-alpha.1", "1.0.0-alpha", 1},
        // Build metadata is ignored.
        VersionCase{"0.30.0+build.7", "0.30.0", 0}, VersionCase{"0.30.1+x", "0.30.0+y", 1},
        // Invalid versions are errors, never "newer".
        VersionCase{"v0.31.0", "0.30.0", -1}, VersionCase{"0.31", "0.30.0", -1},
        VersionCase{"01.0.0", "0.30.0", -1}, VersionCase{"1.0.0-", "0.30.0", -1},
        VersionCase{"1.0.0-01", "0.30.0", -1}, VersionCase{"1.0.0+", "0.30.0", -1},
        VersionCase{"1.0.0-a..b", "0.30.0", -1}, VersionCase{"", "0.30.0", -1},
        VersionCase{"99999999999999999999.0.0", "0.30.0", -1},
        VersionCase{"0.31.0", "latest", -1}));

// ---- manifests

struct ManifestCase {
    std::string name;
    std::string json;
    std::string url;    // expected on success
    std::string error;  // expected on failure
};

class ManifestParse : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestParse, PicksTheRunningTargetsEntry) {
    const auto& c = GetParam();
    const auto parsed = update_manifest::parse(c.json, "linux-x86_64");
    // A non-empty error marks a row that must fail, and its message is compared whole, so a change
    // of wording in the parser has to be made here too.
    if (!c.error.empty()) {
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), c.error);
        return;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().version, "0.31.0");
    EXPECT_EQ(parsed.value().url, c.url);
    // The signature comes out exactly as it stood in the JSON, so decoding it is left to a later
    // step.
    EXPECT_EQ(parsed.value().signature, "c2ln");
}

// The first row lists another target ahead of the wanted one, with a different address and
// signature, so taking the first entry would fail. A manifest without "platforms" may give its
// address and signature at the top level. The closing lambda turns each row's name into part of
// the test's name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestParse,
    ::testing::Values(
        ManifestCase{"Platforms",
                     R"({"version":"0.31.0","notes":"n","pub_date":"2026-12-01T00:00:00Z",
                         "platforms":{"linux-aarch64":{"url":"https://a","signature":"x"},
                                      "linux-x86_64":{"url":"https://x","signature":"c2ln"}}})",
                     "https://x", ""},
        ManifestCase{"TopLevel", R"({"version":"0.31.0","url":"https://t","signature":"c2ln"})",
                     "https://t", ""},
        ManifestCase{
            "MissingTarget",
            R"({"version":"0.31.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
            "", "the update manifest has no entry for the target linux-x86_64"},
        ManifestCase{"NeitherPlatformsNorUrl", R"({"version":"0.31.0"})", "",
                     "the update manifest has no entry for the target linux-x86_64"},
        ManifestCase{"NoVersion", R"({"url":"https://t","signature":"c2ln"})", "",
                     "the update manifest has no \"version\""},
        ManifestCase{"VersionNotText", R"({"version":31,"url":"https://t","signature":"c2ln"})", "",
                     "the update manifest's \"version\" is not text"},
        ManifestCase{"NotesNotText",
                     R"({"version":"0.31.0","notes":[],"url":"https://t","signature":"c2ln"})", "",
                     "the update manifest's \"notes\" is not text"},
        ManifestCase{"PlatformsNotObject", R"({"version":"0.31.0","platforms":[]})", "",
                     "the update manifest's \"platforms\" is not an object"},
        ManifestCase{"EntryNotObject", R"({"version":"0.31.0","platforms":{"linux-x86_64":"u"}})",
                     "", "the update manifest's entry for linux-x86_64 is not an object"},
        ManifestCase{
            "SignatureNotText",
            R"({"version":"0.31.0","platforms":{"linux-x86_64":{"url":"u","signature":1}}})", "",
            "the update manifest's \"signature\" for linux-x86_64 is not text"},
        ManifestCase{"NotAnObject", R"(["0.31.0"])", "",
                     "the update manifest is not a JSON object"},
        ManifestCase{"NotJson", "<html>", "",
                     "the update manifest is not valid JSON: not valid JSON"}),
    [](const auto& info) { return info.param.name; });

// ---- signatures made by the minisign tool

// A key pair and signatures made with the minisign tool in a folder of their own.
class Signed : public ::testing::Test {
  protected:
    // Runs once before the first test of a suite, and again for the suite of a derived fixture,
    // which therefore gets keys of its own. The process id in the folder's name keeps runs going
    // on side by side apart, and a folder left under a reused id is removed first.
    static void SetUpTestSuite() {
        folder_ = fs::path(::testing::TempDir()) / ("kestro-minisign-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        make_key("one");
        make_key("other");
        write_bytes(folder_ / "file", Bytes{'n', 'e', 'w', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm'});
        // With -l the tool signs the bytes of the file itself, and without it a hash of them. The
        // third signature is sound in itself but made with the other key.
        sign("one", "-l", "legacy.minisig");
        sign("one", "", "prehashed.minisig");
        sign("other", "", "other.minisig");
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static void make_key(const std::string& name) {
        // -W makes a key without a password, so the tool does not stop to ask for one here or when
        // signing.
        shell("minisign -G -W -p " + name + ".pub -s " + name + ".key");
    }
    static void sign(const std::string& key, const std::string& option, const std::string& out) {
        // The option stands unquoted, so an empty one vanishes in the shell instead of becoming an
        // empty argument.
        shell("minisign -S " + option + " -s " + key + ".key -t 'kestro test' -x " + out +
              " -m file");
    }
    // Runs in the shared folder, so commands can use bare file names. A failed ASSERT leaves only
    // this function, which must return void for that; the callers carry on after it.
    static void shell(const std::string& command) {
        const auto full = "cd '" + folder_.string() + "' && " + command + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(full.c_str()), 0) << command;
    }

    static std::string text(const std::string& name) { return read_text(folder_ / name); }
    static Bytes file() { return read_bytes(folder_ / "file"); }

    // Static because the suite's set-up and the helpers it calls are static and run without a test
    // object.
    static fs::path folder_;
};

fs::path Signed::folder_;

// Changes line `line` (0-based) of a signature file's text.
std::string with_line(const std::string& signature, std::size_t line, const std::string& to) {
    std::vector<std::string> lines;
    std::istringstream in(signature);
    for (std::string each; std::getline(in, each);) lines.push_back(each);
    // at() throws when there is no such line, so a wrong index cannot leave the signature
    // unchanged unnoticed.
    lines.at(line) = to;
    std::string out;
    for (const auto& each : lines) out += each + "\n";
    return out;
}

// Flips one bit of the byte at `index` of a Base64 line, re-encoding it.
std::string flip_decoded_byte(const std::string& line, std::size_t index) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string decoded;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : line) {
        if (c == '=') break;
        // Each character adds six bits at the low end. Older bits drift upwards and are masked off
        // when a byte is taken.
        bits = (bits << 6) | static_cast<std::uint32_t>(kAlphabet.find(c));
        count += 6;
        // A byte is ready once eight bits are waiting. For "bm" the values 27 and 38 make 0x6E6 in
        // twelve bits; four stay behind and 0x6E, the letter n, is taken.
        if (count >= 8) {
            count -= 8;
            decoded.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    // Changing the decoded byte and encoding again keeps the line valid Base64 of the same length,
    // so a refusal cannot come from broken encoding. An index past the end throws.
    decoded.at(index) ^= 0x01;
    return base64_of(decoded);
}

std::string line_of(const std::string& text, std::size_t line) {
    std::istringstream in(text);
    std::string each;
    for (std::size_t i = 0; i <= line; ++i) std::getline(in, each);
    return each;
}

TEST_F(Signed, VerifiesOnlyUntouchedSignaturesOfTheRightKey) {
    const auto key = text("one.pub");
    const auto legacy = text("legacy.minisig");
    const auto prehashed = text("prehashed.minisig");
    auto changed_file = file();
    changed_file.back() ^= 0x01;
    struct Case {
        std::string name;
        std::string key;
        std::string signature;
        Bytes file;
        bool valid;
    };
    // The decoded signature line starts with two bytes for the algorithm and eight for the key id,
    // followed by the signature. Flipping byte 1 therefore hits the algorithm, byte 3 the key id
    // and byte 20 the signature. The global signature covers the trusted comment, so changing one
    // letter of it must fail as well. The line cut to 60 characters is still whole Base64 groups,
    // but decodes to only 45 bytes.
    const std::vector<Case> cases = {
        {"plain Ed", key, legacy, file(), true},
        {"prehashed ED", key, prehashed, file(), true},
        {"key line alone", line_of(key, 1), prehashed, file(), true},
        {"signature of another key", key, text("other.minisig"), file(), false},
        {"another key given", text("other.pub"), prehashed, file(), false},
        {"flipped byte in the file, Ed", key, legacy, changed_file, false},
        {"flipped byte in the file, ED", key, prehashed, changed_file, false},
        {"flipped byte in the signature", key,
         with_line(prehashed, 1, flip_decoded_byte(line_of(prehashed, 1), 20)), file(), false},
        {"flipped key id in the signature", key,
         with_line(prehashed, 1, flip_decoded_byte(line_of(prehashed, 1), 3)), file(), false},
        {"changed trusted comment", key, with_line(prehashed, 2, "trusted comment: kestro tesT"),
         file(), false},
        {"flipped byte in the global signature", key,
         with_line(prehashed, 3, flip_decoded_byte(line_of(prehashed, 3), 5)), file(), false},
        {"unknown algorithm", key,
         with_line(prehashed, 1, flip_decoded_byte(line_of(prehashed, 1), 1)), file(), false},
        {"bad Base64", key, with_line(prehashed, 1, "*" + line_of(prehashed, 1).substr(1)), file(),
         false},
        {"truncated signature line", key,
         with_line(prehashed, 1, line_of(prehashed, 1).substr(0, 60)), file(), false},
        {"truncated file of lines", key, prehashed.substr(0, prehashed.find("trusted")), file(),
         false},
        {"empty signature", key, "", file(), false},
        {"broken key", "untrusted comment: x\nRWQ=\n", prehashed, file(), false},
    };
    for (const auto& c : cases) {
        const auto verified = minisign::verify(c.key, c.signature, c.file);
        // The error text is asked for only when verifying failed, as a result that is ok holds
        // none.
        EXPECT_EQ(verified.ok(), c.valid)
            << c.name << (verified.ok() ? "" : ": " + verified.error());
    }
    // What verifying gives is the signed trusted comment.
    const auto verified = minisign::verify(key, prehashed, file());
    ASSERT_TRUE(verified.ok());
    EXPECT_EQ(verified.value(), "kestro test");
}

// ---- installing over the running program

TEST(CheckExecutable, AcceptsOnlyAnElfProgramForThisProcessor) {
    // The bad files below are mostly made from this program, which has just been accepted, so each
    // refusal can be traced to what was changed.
    const auto self = read_bytes(kSmallProgram);
    ASSERT_TRUE(self_install::check_executable(self).ok());
    auto other_processor = self;
    // Bytes 18 and 19 hold the machine number, low byte first.
    other_processor[18] = 0x28;  // e_machine: 32-bit ARM
    other_processor[19] = 0x00;
    auto library_like = self;
    // Position-independent programs are ET_DYN too, so the type alone cannot tell a library from a
    // program. The entry point in bytes 24 to 31 of the 64-bit header is cleared as well to make
    // the difference.
    library_like[16] = 3;                                                // ET_DYN
    std::fill(library_like.begin() + 24, library_like.begin() + 32, 0);  // no entry point
    const std::string script = "#!/bin/sh\necho new version\n";
    // The cut to 20 bytes keeps the type and machine fields but loses the rest of the header, and
    // the last entry has no bytes at all. Both must be refused like the others.
    for (const auto& bad : {Bytes(script.begin(), script.end()), other_processor, library_like,
                            Bytes(self.begin(), self.begin() + 20), Bytes{}}) {
        EXPECT_FALSE(self_install::check_executable(bad).ok());
    }
}

// The updater against a fake update host: a manifest and a file it serves by address.
class UpdaterFlow : public Signed {
  protected:
    // The table of faults also calls this between its cases, so it writes again what a case may
    // have changed: the program, the file "new", its signatures and the two served entries.
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("kestro-updater-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        program = dir / "kestro-host";
        // Later tests look for this content to show that the program was not replaced, and for the
        // unusual mode set next to show that an install carried it over.
        write_bytes(program, Bytes{'o', 'l', 'd'});
        ::chmod(program.c_str(), 0751);
        new_program = read_bytes(kSmallProgram);
        write_bytes(folder_ / "new", new_program);
        sign_new("one", "kestro 0.31.0 linux-x86_64", "new.minisig");
        sign_new("other", "kestro 0.31.0 linux-x86_64", "new-other.minisig");
        served["https://updates.test/manifest.json"] = manifest("new.minisig");
        served["https://updates.test/new"] = new_program;
    }
    void TearDown() override {
        // Removing entries needs write and search rights on the folder, so they are given back
        // first. The test for existence is there because permissions throws on a missing path.
        if (fs::exists(dir)) fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    // Signs the file "new" as a release would be, with `comment` as its trusted comment.
    static void sign_new(const std::string& key, const std::string& comment,
                         const std::string& out) {
        // The comment has spaces and so stands in single quotes, which means it must not contain
        // one itself. The updater compares it with "kestro", the offered version and the target.
        shell("minisign -S -s " + key + ".key -t '" + comment + "' -x " + out + " -m new");
    }

    // The version and address are given apart from the signature, so a test can make the manifest
    // disagree with what was signed: manifest("old.minisig") offers 0.31.0 with a signature made
    // for 0.29.0.
    Bytes manifest(const std::string& signature, const std::string& version = "0.31.0",
                   const std::string& url = "https://updates.test/new") {
        // The signature file has several lines and is carried whole as one Base64 value.
        const auto json = nlohmann::json{
            {"version", version},
            {"platforms",
             {{"linux-x86_64", {{"url", url}, {"signature", base64_of(text(signature))}}}}}};
        const auto dumped = json.dump();
        return Bytes(dumped.begin(), dumped.end());
    }

    // The values are matched to the members by position, so their order must follow
    // UpdaterSettings. The running version, 0.30.0, is below the 0.31.0 that manifest() offers by
    // default.
    UpdaterSettings settings() {
        return {"https://updates.test/manifest.json",
                base64_of(text("one.pub")),
                "",
                "0.30.0",
                "linux-x86_64",
                program};
    }

    std::unique_ptr<Updater> make(UpdaterSettings s) {
        // The first callable runs each task at once on the thread that hands it over. The second
        // answers requests from the map and captures this, so the updater must not outlive the
        // fixture.
        return std::make_unique<Updater>(
            std::move(s), [](std::function<void()> task) { task(); },
            [this](const https_fetch::Request& request) -> Result<Bytes> {
                // Recorded before the lookup, so an address that is not served is listed too.
                fetched.push_back(request.url);
                const auto found = served.find(request.url);
                if (found == served.end()) return fail("not served: " + request.url);
                // Holds the fake host to the size limit the updater put in its request.
                if (found->second.size() > request.max_bytes) return fail("too large");
                return found->second;
            });
    }

    // Checks, then installs what the check found; the install's error, or "" on success.
    std::string check_and_install(Updater& updater) {
        // The callback writes to a promise in this stack frame, so get() must return before the
        // function does. It blocks until the callback has run, on whichever thread that is.
        std::promise<Result<std::optional<UpdateHandle>>> checked;
        updater.check([&](auto result) { checked.set_value(std::move(result)); });
        auto found = checked.get_future().get();
        // A failed check and a check that found no newer version are different outcomes: the first
        // is a failed result, the second a good one holding an empty optional.
        if (!found) return "check: " + found.error();
        if (!found.value()) return "nothing";
        std::promise<Status> installed;
        // The id from the check is what ties the install to the update that was found.
        updater.download_and_install(found.value()->id, nullptr,
                                     [&](Status status) { installed.set_value(status); });
        auto status = installed.get_future().get();
        return status ? "" : status.error();
    }

    fs::path dir;
    fs::path program;
    Bytes new_program;
    // Bodies by address. They are looked up at each request, so a test can change an entry after
    // the updater has been made.
    std::map<std::string, Bytes> served;
    std::vector<std::string> fetched;
};

TEST_F(UpdaterFlow, InstallsASignedNewerProgramKeepingItsMode) {
    auto updater = make(settings());
    EXPECT_EQ(check_and_install(*updater), "");
    EXPECT_EQ(read_bytes(program), new_program);
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions along with setuid, setgid and
    // sticky.
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(UpdaterFlow, RefusesEveryFaultWithTheProgramUntouched) {
    struct Case {
        std::string name;
        // Makes the fault: it can alter the settings through its argument and the served bytes or
        // signed files through the captured fixture. It has to run before the updater is made,
        // which takes the settings.
        std::function<void(UpdaterSettings&)> change;
        std::string error_part;
    };
    // Each row spoils one thing in a set-up that would otherwise install. A changed file and a
    // wrong key must give different messages, so that one cannot pass for the other.
    const std::vector<Case> cases = {
        {"tampered file",
         [&](UpdaterSettings&) { served["https://updates.test/new"].back() ^= 0x01; },
         "signature does not match the file"},
        {"signed by another key",
         [&](UpdaterSettings&) {
             served["https://updates.test/manifest.json"] = manifest("new-other.minisig");
         },
         "made with another key"},
        {"another key configured",
         [&](UpdaterSettings& s) { s.public_key = base64_of(text("other.pub")); },
         "made with another key"},
        // A validly signed older build offered under a newer number, and another target's build.
        {"older build offered as newer",
         [&](UpdaterSettings&) {
             sign_new("one", "kestro 0.29.0 linux-x86_64", "old.minisig");
             served["https://updates.test/manifest.json"] = manifest("old.minisig");
         },
         "the update's signature is for \"kestro 0.29.0 linux-x86_64\", not \"kestro 0.31.0 "
         "linux-x86_64\""},
        {"another target's build",
         [&](UpdaterSettings&) {
             sign_new("one", "kestro 0.31.0 linux-aarch64", "arm.minisig");
             served["https://updates.test/manifest.json"] = manifest("arm.minisig");
         },
         "is for \"kestro 0.31.0 linux-aarch64\""},
        {"comment with more after the release",
         [&](UpdaterSettings&) {
             sign_new("one", "kestro 0.31.0 linux-x86_64 and more", "more.minisig");
             served["https://updates.test/manifest.json"] = manifest("more.minisig");
         },
         "is for \"kestro 0.31.0 linux-x86_64 and more\""},
        {"signature not Base64",
         [&](UpdaterSettings&) {
             // Only the signature is replaced, which leaves a manifest that still parses, so the
             // refusal comes from decoding the signature.
             auto json = nlohmann::json::parse(served["https://updates.test/manifest.json"]);
             json["platforms"]["linux-x86_64"]["signature"] = "not base64!";
             const auto dumped = json.dump();
             served["https://updates.test/manifest.json"] = Bytes(dumped.begin(), dumped.end());
         },
         "the update's signature is not valid Base64"},
        {"http endpoint",
         [&](UpdaterSettings& s) { s.endpoint = "http://updates.test/manifest.json"; },
         "the configured update endpoint must use a secure protocol"},
        {"http download",
         [&](UpdaterSettings&) {
             // The endpoint is still https here, so the download address has to be judged by
             // itself.
             served["https://updates.test/manifest.json"] =
                 manifest("new.minisig", "0.31.0", "http://updates.test/new");
         },
         "download address must use a secure protocol"},
        {"same version",
         [&](UpdaterSettings&) {
             // The offered version equals the running one, so the check ends with "nothing" before
             // the signature, made for 0.31.0, matters.
             served["https://updates.test/manifest.json"] = manifest("new.minisig", "0.30.0");
         },
         "nothing"},
        {"invalid version",
         [&](UpdaterSettings&) {
             served["https://updates.test/manifest.json"] = manifest("new.minisig", "next");
         },
         "version is invalid"},
        {"not a program",
         [&](UpdaterSettings&) {
             // The script is signed with the right key and the right comment, so the signature
             // holds and only the check of the executable can refuse it.
             write_bytes(folder_ / "new", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h'});
             sign_new("one", "kestro 0.31.0 linux-x86_64", "new.minisig");
             served["https://updates.test/new"] = read_bytes(folder_ / "new");
             served["https://updates.test/manifest.json"] = manifest("new.minisig");
         },
         "not a program for Linux"},
    };
    for (const auto& c : cases) {
        // A fresh start for each case, since the one before may have changed the files or the
        // served entries.
        TearDown();
        SetUp();
        auto s = settings();
        c.change(s);
        auto updater = make(s);
        const auto error = check_and_install(*updater);
        // Only a part is looked for, because the text may have "check: " in front. An install that
        // went through gives an empty text, in which no part is found, so it fails here too.
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(read_text(program), "old") << c.name;
        fs::permissions(dir, fs::perms::owner_all);
        // The one entry allowed is the old program, so a refused update must not leave a temporary
        // file behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << c.name;
    }
}

TEST_F(UpdaterFlow, TellsToUseThePackageManagerWhereTheFolderIsReadOnly) {
    // sysfs refuses new files even to root, who can write to any folder of a plain file system.
    auto s = settings();
    s.executable = "/sys/kernel/address_bits";
    // Stops here where the system has no such file, rather than with a puzzling message further
    // on.
    ASSERT_TRUE(fs::exists(s.executable));
    auto updater = make(s);
    const auto error = check_and_install(*updater);
    EXPECT_NE(error.find("Kestro cannot replace its program in /sys/kernel"), std::string::npos)
        << error;
    EXPECT_NE(error.find("update it through your package manager"), std::string::npos) << error;
}

TEST_F(UpdaterFlow, AfterAnInstallOnlyAVersionNewerThanTheInstalledOneIsOffered) {
    auto updater = make(settings());
    EXPECT_EQ(check_and_install(*updater), "");
    // The settings still say 0.30.0 and the manifest still offers 0.31.0, so "nothing" shows that
    // the updater goes by the version it has just installed.
    EXPECT_EQ(check_and_install(*updater), "nothing");
    // The file stays the same; only the signed comment and the offered version go up to 0.32.0.
    sign_new("one", "kestro 0.32.0 linux-x86_64", "next.minisig");
    served["https://updates.test/manifest.json"] = manifest("next.minisig", "0.32.0");
    EXPECT_EQ(check_and_install(*updater), "");
}

TEST_F(UpdaterFlow, ACheckIsAnsweredWhileADownloadStalls) {
    std::promise<void> release;
    // Shared because std::function needs captures that can be copied, and a plain future can only
    // be moved.
    auto released = release.get_future().share();
    auto updater = std::make_unique<Updater>(
        settings(), [](std::function<void()> task) { task(); },
        [this, released](const https_fetch::Request& request) -> Result<Bytes> {
            // Only the download is held back; requests for the manifest pass straight through, so
            // the second check has nothing of its own to wait for.
            if (request.url == "https://updates.test/new") released.wait();
            return served.at(request.url);
        });
    std::promise<Result<std::optional<UpdateHandle>>> first;
    updater->check([&](auto result) { first.set_value(std::move(result)); });
    const auto found = first.get_future().get();
    ASSERT_TRUE(found.ok() && found.value());
    std::promise<Status> installed;
    // Has to return while the fetch is still waiting, as the test only lets it go further down.
    updater->download_and_install(found.value()->id, nullptr,
                                  [&](Status status) { installed.set_value(status); });

    std::promise<Result<std::optional<UpdateHandle>>> second;
    updater->check([&](auto result) { second.set_value(std::move(result)); });
    auto answered = second.get_future();
    // The download is held until the check is answered; the bound only keeps a fault from
    // hanging the run.
    const bool beside = answered.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Comes before the ASSERT, which can leave the test: the updater would then be destroyed with
    // its download still waiting.
    release.set_value();
    ASSERT_TRUE(beside) << "the check waited for the stalled download";
    EXPECT_TRUE(answered.get().ok());
    // The check made in between must not spoil the install begun with the first check's handle.
    EXPECT_TRUE(installed.get_future().get().ok());
}

TEST_F(UpdaterFlow, RefusesAnUpdateNoCheckGave) {
    auto updater = make(settings());
    std::promise<Status> installed;
    // No check has run on this updater, so 7, like any other id, belongs to no update it has
    // found.
    updater->download_and_install(7, nullptr, [&](Status status) { installed.set_value(status); });
    const auto status = installed.get_future().get();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(read_text(program), "old");
    // An empty list shows that the refusal came before any request was made.
    EXPECT_EQ(fetched, std::vector<std::string>{});
}

}  // namespace
}  // namespace kestro

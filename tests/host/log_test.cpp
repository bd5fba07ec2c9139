/*
 * Checks the log from the formatting of a single line up to records sent by the page through the
 * host. Formatting is tested on its own with a fixed time, while the file tests open a log in a
 * fresh folder, write to it and read the text back. The open log file belongs to the log functions
 * and not to a test object, so it is shared across the process and has to be closed after each
 * test. Lines go both to that file and to standard output, with different levels let through.
 */
#include "lib/log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "call_command.hpp"
#include "fake_platform.hpp"
#include "lib/host.hpp"
#include "test_files.hpp"

namespace kestro {
namespace {

using testing_files::read_file;

// A final newline adds no extra empty entry, so the count equals the number of records; empty text
// gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LogFile : public ::testing::Test {
  protected:
    std::filesystem::path folder = testing_files::fresh_folder("kestro-log");
    // Built from folder, so it must be declared after it. The two folders in between do not exist
    // yet, which leaves their creation to open_file.
    std::filesystem::path file = folder / "com.kestro.app" / "logs" / "Kestro.log";

    void TearDown() override {
        // Closing first drops the process-wide file, so the next test does not start with a log in
        // a deleted folder.
        log::close_file();
        std::filesystem::remove_all(folder);
    }
};

TEST(LogLine, HasDateTimeLevelAndTargetInBracketsWithLeadingZeros) {
    std::tm time{};
    // tm counts years from 1900 and months from zero, so the month value 2 is written as 03.
    time.tm_year = 2025 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 7;
    time.tm_hour = 4;
    time.tm_min = 5;
    time.tm_sec = 9;
    struct Case {
        log::Level level;
        const char* name;
    };
    for (const auto& [level, name] :
         {Case{log::Level::Trace, "TRACE"}, Case{log::Level::Debug, "DEBUG"},
          Case{log::Level::Info, "INFO"}, Case{log::Level::Warn, "WARN"},
          Case{log::Level::Error, "ERROR"}}) {
        EXPECT_EQ(log::format_line(level, "store", "saved board.json", time),
                  std::string("[2025-03-07][04:05:09][") + name + "][store] saved board.json\n");
    }
    time.tm_hour = 23;
    // An empty message still leaves the space after the target and the newline.
    EXPECT_EQ(log::format_line(log::Level::Info, "t", "", time),
              "[2025-03-07][23:05:09][INFO][t] \n");
}

TEST(LogLine, ARecordIsAlwaysOneLine) {
    const std::tm time{};
    struct Case {
        const char* target;
        const char* message;
        const char* written;
    };
    // Control characters are written as visible escapes, and a backslash is doubled so that real
    // text cannot be mistaken for an escape. Brackets are escaped in the target, where they would
    // close the field, but not in the message, which is the last part of the line.
    for (const auto& c : {
             Case{"a", "one\n[2025-01-01][00:00:00][ERROR][x] forged", "one\\n[2025-01-01]"},
             Case{"a", "cr\rhere", "cr\\rhere"},
             Case{"a", "bell\x07 and back\\slash", "bell\\x07 and back\\\\slash"},
             Case{"a\nb", "m", "[a\\nb] m"},
             Case{"a", "tab\tand ümlaut stay", "tab\tand ümlaut stay"},
             // C1 controls (here NEL and CSI) as UTF-8, and as bare bytes that are not UTF-8.
             Case{"a", "next\u0085line \u009b31m", "next\\u0085line \\u009b31m"},
             Case{"a", "bare\x85 byte", "bare\\x85 byte"},
             Case{"a", "\u00a0and \u00ff stay", "\u00a0and \u00ff stay"},
             // A field that holds brackets cannot close itself and fake the ones after it.
             Case{"page:x.js][ERROR][host", "m", "[page:x.js\\x5d\\x5bERROR\\x5d\\x5bhost] m"},
             Case{"a", "[brackets] in a message stay", "[a] [brackets] in a message stay"},
         }) {
        const std::string line = log::format_line(log::Level::Info, c.target, c.message, time);
        // The first newline must also be the last character, which rules out both a second line
        // and a missing end.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_NE(line.find(c.written), std::string::npos) << line;
    }
}

TEST_F(LogFile, CreatesItsFolderAndWritesEveryLevelInLocalTime) {
    ASSERT_TRUE(log::open_file(file).ok());
    // Taken before the writes and turned into local time below, to compare the day that the lines
    // carry.
    const std::time_t before = std::time(nullptr);
    log::write(log::Level::Trace, "glib", "a trace");
    log::write(log::Level::Debug, "glib", "a debug");
    log::info("host", "an info");
    log::warn("host", "a warning");
    log::error("host", "an error");
    const auto lines = lines_of(read_file(file));
    ASSERT_EQ(lines.size(), 5u);
    std::tm local{};
    localtime_r(&before, &local);
    char day[16];
    std::strftime(day, sizeof day, "[%Y-%m-%d]", &local);
    // regex_match has to cover the whole line, so stray text before the date or an empty message
    // fails.
    const std::regex shape(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[A-Z]+\]\[\w+\] .+)");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        EXPECT_TRUE(line.starts_with(day)) << line;
    }
    EXPECT_NE(lines[0].find("[TRACE][glib] a trace"), std::string::npos);
    EXPECT_NE(lines[4].find("[ERROR][host] an error"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Owner may read and write, nobody else has access; the mask drops the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogFile, StandardOutputCarriesInfoAndAboveWhileTheFileKeepsEveryLevel) {
    ASSERT_TRUE(log::open_file(file).ok());
    const auto captured = folder / "stdout";
    // Empties the stdio buffer first, or earlier output would end up in the capture file.
    std::fflush(stdout);
    // Keeps a second descriptor for the real standard output, so it can be put back after the
    // capture.
    const int saved = ::dup(STDOUT_FILENO);
    const int into = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the swap, while a failure can still be reported on the real output.
    ASSERT_GE(into, 0);
    ::dup2(into, STDOUT_FILENO);
    ::close(into);
    // Nothing is flushed between these calls and the restore, so a line has to reach the
    // descriptor before its call returns.
    log::write(log::Level::Trace, "glib", "a trace");
    log::write(log::Level::Debug, "GLib-GIO", "a debug");
    log::info("host", "an info");
    log::error("host", "an error");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    const auto shown = lines_of(read_file(captured));
    ASSERT_EQ(shown.size(), 2u) << read_file(captured);
    EXPECT_NE(shown[0].find("[INFO][host] an info"), std::string::npos);
    EXPECT_NE(shown[1].find("[ERROR][host] an error"), std::string::npos);
    // The same four calls gave two lines on standard output, so the level filter applies there and
    // not to the file.
    EXPECT_EQ(lines_of(read_file(file)).size(), 4u);
}

TEST_F(LogFile, AFileThatWouldPassTheLimitIsReplacedByAFreshOne) {
    ASSERT_TRUE(log::open_file(file).ok());
    const std::string message(100, 'x');
    // Date and time have a fixed width, so a zero time gives the same length as a real one: 35
    // characters of fields and space, 100 of message and the newline make 136 bytes.
    const std::size_t line_size = log::format_line(log::Level::Info, "fill", message, {}).size();
    // Stops as soon as one more line of this size would pass the limit, so the filling itself
    // never triggers a replacement.
    while (std::filesystem::file_size(file) + line_size <= log::kMaxFileBytes) {
        log::info("fill", message);
    }
    EXPECT_GT(std::filesystem::file_size(file), log::kMaxFileBytes - line_size);
    log::info("fresh", "first line of the new file");
    const auto lines = lines_of(read_file(file));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[fresh] first line of the new file"), std::string::npos);
}

TEST_F(LogFile, ALineLargerThanTheLimitIsCutToFit) {
    ASSERT_TRUE(log::open_file(file).ok());
    log::info("big", std::string(2 * log::kMaxFileBytes, 'y'));
    // The cut makes the record fill the limit exactly, and the newline is kept as its last byte,
    // so it is the message that gets shortened.
    EXPECT_EQ(std::filesystem::file_size(file), log::kMaxFileBytes);
    EXPECT_EQ(read_file(file).back(), '\n');
}

TEST_F(LogFile, AnExistingFileIsAppendedToAndALinkIsRefused) {
    std::filesystem::create_directories(file.parent_path());
    // Ends with a newline, so the appended record starts on a line of its own.
    std::ofstream(file) << "earlier line\n";
    ASSERT_TRUE(log::open_file(file).ok());
    log::info("host", "later line");
    EXPECT_EQ(lines_of(read_file(file)).size(), 2u);
    // Lets go of the first file before its path is reused for the link.
    log::close_file();

    const auto other = folder / "elsewhere";
    std::ofstream(other) << "not ours\n";
    std::filesystem::remove(file);
    std::filesystem::create_symlink(other, file);
    EXPECT_FALSE(log::open_file(file).ok());
    log::info("host", "goes to standard output only");
    // The link's target is unchanged: a refused open must leave no file behind that the next
    // record could reach.
    EXPECT_EQ(read_file(other), "not ours\n");
}

TEST_F(LogFile, AFolderThatCannotBeCreatedIsReportedAndLoggingGoesOn) {
    // A regular file takes the name of a parent folder, so creating the folders has to fail.
    std::ofstream(folder / "com.kestro.app") << "a file where the folder belongs";
    const auto opened = log::open_file(file);
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.error().empty());
    testing::internal::CaptureStdout();
    log::warn("host", "still logging");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[WARN][host] still logging"),
              std::string::npos);
}

TEST_F(LogFile, LinesFromManyThreadsNeverInterleave) {
    ASSERT_TRUE(log::open_file(file).ok());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Captures t by value, because the loop changes it while the threads are starting.
        threads.emplace_back([t] {
            // Every thread has its own letter and length, from 60 of "a" to 67 of "h", so mixed
            // output is easy to tell.
            const std::string message(60 + t, static_cast<char>('a' + t));
            for (int i = 0; i < 40; ++i) log::info("thread", message);
        });
    }
    for (auto& thread : threads) thread.join();
    const auto lines = lines_of(read_file(file));
    // The lines are 98 to 105 bytes long and come to 32480 bytes in total; the count holds only
    // while that stays below the size limit.
    ASSERT_EQ(lines.size(), 8u * 40u);
    // The back reference demands that the rest of the line repeats the first letter, so a piece
    // from another thread breaks the match.
    const std::regex whole(R"(\[[^\]]+\]\[[^\]]+\]\[INFO\]\[thread\] ([a-h])\1*)");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(LogFile, ThePagesRecordsCarryTheirLevelNumberAndCallerLocation) {
    ASSERT_TRUE(log::open_file(file).ok());
    fake::Platform platform;
    // The data folder lies inside the fixture's folder and is removed along with it.
    Host host{platform.services(), folder / "data"};
    struct Case {
        nlohmann::json args;
        const char* written;  // empty: refused
    };
    // Levels 1 to 5 run from TRACE to ERROR. A missing or empty location gives a plain "webview"
    // target. Levels 0 and 6, a level given as text and a location that is not text are refused.
    for (const auto& c : {
             Case{{{"level", 1}, {"message", "t"}, {"location", "app.js:3:7"}},
                  "[TRACE][webview:app.js:3:7] t"},
             Case{{{"level", 2}, {"message", "d"}}, "[DEBUG][webview] d"},
             Case{{{"level", 3}, {"message", "i"}, {"location", ""}}, "[INFO][webview] i"},
             Case{{{"level", 4}, {"message", "w"}, {"location", "x.ts:1:1"}},
                  "[WARN][webview:x.ts:1:1] w"},
             Case{{{"level", 5}, {"message", "Update check failed: offline"}},
                  "[ERROR][webview] Update check failed: offline"},
             Case{{{"level", 3}, {"message", "i"}, {"location", "x.js][ERROR][host"}},
                  "[INFO][webview:x.js\\x5d\\x5bERROR\\x5d\\x5bhost] i"},
             Case{{{"level", 0}, {"message", "m"}}, ""},
             Case{{{"level", 6}, {"message", "m"}}, ""},
             Case{{{"level", "3"}, {"message", "m"}}, ""},
             Case{{{"level", 3}, {"message", "m"}, {"location", 7}}, ""},
         }) {
        // Emptied for each case, so the text read below can only come from this call.
        std::filesystem::resize_file(file, 0);
        const auto answer = fake::call_command(host.commands(), "log|log", c.args);
        ASSERT_TRUE(answer.answered);
        const std::string text = read_file(file);
        if (*c.written) {
            EXPECT_TRUE(answer.error.empty()) << answer.error;
            EXPECT_NE(text.find(c.written), std::string::npos) << text;
        } else {
            EXPECT_FALSE(answer.error.empty()) << c.args.dump();
            // A refused record must leave nothing in the file, not even part of a line.
            EXPECT_EQ(text, "") << c.args.dump();
        }
    }
}

}  // namespace
}  // namespace kestro

#pragma once
// The program's one log. Host code writes through `log::write`; the page's records arrive through
// the log command. Where the lines go is the logger's business, not the caller's: standard output
// from Info up, and every level to the log file once `open_file` has succeeded.
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace kestro::log {

enum class Level { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

// A log file that would grow past this many bytes is replaced by an empty one.
inline constexpr std::size_t kMaxFileBytes = 40000;

// Safe to call from any thread; each record is written whole.
void write(Level level, std::string_view target, std::string_view message);

inline void info(std::string_view target, std::string_view message) {
    write(Level::Info, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
    write(Level::Warn, target, message);
}
inline void error(std::string_view target, std::string_view message) {
    write(Level::Error, target, message);
}

// `[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message` and a newline. Line breaks and other control
// characters (C0 and C1) in the target or message, and brackets in the target, are escaped, so a
// record is always exactly one line with its own fields.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        const std::tm& local_time);

// Creates the folder (0700) and appends to `file` (0600) from now on. On failure the log keeps
// writing to standard output only.
Status open_file(const std::filesystem::path& file);

// Stops writing to the file (tests; the program keeps it open for its whole life).
void close_file();

}  // namespace kestro::log

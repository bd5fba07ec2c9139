#pragma once
// The program's one log. Host code writes through `log::write`; the page's records arrive through
// the log command. Where the lines go is the logger's business, not the caller's.
#include <string_view>

namespace kestro::log {

enum class Level { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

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

}  // namespace kestro::log

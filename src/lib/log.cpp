#include "log.hpp"

#include <cstdio>

namespace kestro::log {

namespace {

const char* level_name(Level level) {
    switch (level) {
        case Level::Trace:
            return "TRACE";
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return "INFO";
        case Level::Warn:
            return "WARN";
        case Level::Error:
            return "ERROR";
    }
    return "INFO";
}

}  // namespace

void write(Level level, std::string_view target, std::string_view message) {
    std::fprintf(stderr, "[%s][%.*s] %.*s\n", level_name(level), static_cast<int>(target.size()),
                 target.data(), static_cast<int>(message.size()), message.data());
}

}  // namespace kestro::log

/*
 * Installs a GLib log writer that picks the domain and message out of each structured record and
 * passes them to the program's log with a matching level.
 */
#include "glib_log.hpp"

#include <glib.h>

#include <string_view>

#include "lib/log.hpp"

namespace kestro::gtk {

namespace {

// The flags are a bit mask that can carry more than the level, so bits are tested, the most severe
// first.
log::Level level_of(GLogLevelFlags flags) {
    if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return log::Level::Error;
    if (flags & G_LOG_LEVEL_WARNING) return log::Level::Warn;
    if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return log::Level::Info;
    return log::Level::Debug;
}

std::string_view field_text(const GLogField& field) {
    const auto* text = static_cast<const char*>(field.value);
    if (!text) return {};
    // A negative length marks a null-terminated string; otherwise the text need not end in a null.
    return field.length < 0 ? std::string_view(text)
                            : std::string_view(text, static_cast<std::size_t>(field.length));
}

// Every level is kept, debug included: the log has no level filter.
GLogWriterOutput write_record(GLogLevelFlags flags, const GLogField* fields, gsize count,
                              gpointer) {
    // Stands when a record names no domain.
    std::string_view domain = "glib";
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        if (key == "GLIB_DOMAIN") {
            domain = field_text(fields[i]);
        } else if (key == "MESSAGE") {
            message = field_text(fields[i]);
        }
    }
    log::write(level_of(flags), domain, message);
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

// GLib allows the writer to be set only once per process.
void route_glib_log() {
    g_log_set_writer_func(write_record, nullptr, nullptr);
}

}  // namespace kestro::gtk

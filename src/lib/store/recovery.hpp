#pragma once
// The recovery file: where the page puts a board it could not save before the program ends, so
// that the next start can offer it back. It goes to the user's state folder, or when that cannot
// be written, to a private folder in /tmp.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/bridge/commands.hpp"
#include "lib/result.hpp"

namespace kestro::recovery {

struct Places {
    std::filesystem::path state_folder;     // "$XDG_STATE_HOME/com.kestro.app/recovery"
    std::filesystem::path fallback_folder;  // "/tmp/kestro-recovery-<uid>"
};

// The places for this user, from the environment.
Places default_places();

struct Found {
    std::string path;
    std::string contents;
};

// Writes "board.json" atomically into the first place that takes it; its absolute path.
Result<std::string> write(const Places& places, std::string_view contents);
// The file of the first place that holds one.
Result<std::optional<Found>> read(const Places& places);
// Removes the file from both places.
Status discard(const Places& places);

// "cmd_write_recovery", "cmd_read_recovery" and "cmd_discard_recovery".
void register_commands(CommandTable& table, Places places);

}  // namespace kestro::recovery

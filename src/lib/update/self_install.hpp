#pragma once
// Puts a downloaded program in place of the running one: atomically, so that a crash at any point
// leaves either the old or the new executable at the path, never a part of one.
#include <cstdint>
#include <filesystem>
#include <span>

#include "lib/result.hpp"

namespace kestro::self_install {

// Whether `bytes` is an ELF executable this processor can run.
Status check_executable(std::span<const std::uint8_t> bytes);

// The real path of the running executable, also after an update has replaced the file there.
Result<std::filesystem::path> running_executable();

// Writes `bytes` to a temporary file beside `target`, with `target`'s mode, flushes it to disk
// and renames it over `target`. The temporary file is locked (flock) until then, so that one
// found unlocked was left by an install that was killed.
Status replace_executable(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Removes what killed installs left beside `target`: their temporary files, found unlocked.
void remove_stale_temporaries(const std::filesystem::path& target);

}  // namespace kestro::self_install

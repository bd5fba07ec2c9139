#pragma once
// Where the program users start lives; the one place that knows it.
#include <filesystem>

#include "lib/result.hpp"

namespace kestro::program {

// The real absolute path of the executable users start, links resolved.
Result<std::filesystem::path> started_executable();

}  // namespace kestro::program

#pragma once
// Reading and replacing the user's JSON data file.
#include <string>
#include <string_view>

#include "result.hpp"

namespace kestro::data_file {

Result<std::string> read(std::string_view path);
Status write(std::string_view path, std::string_view content);

}  // namespace kestro::data_file

#pragma once
// Reading and replacing the user's JSON data file.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "result.hpp"

namespace kestro::data_file {

inline constexpr std::string_view kNotAbsolute = "Path must be absolute";
inline constexpr std::string_view kParentReference = "Path must not contain ..";
inline constexpr std::string_view kNotJson = "Only .json files are allowed";
inline constexpr std::string_view kNulByte = "Path must not contain a NUL byte";
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The path itself when it may be used as a data file, otherwise the reason it may not.
Result<std::string> validateDataPath(std::string_view path);

// The file that a write goes through before it replaces the target.
std::string tempPathFor(std::string_view path);

// Reads and replaces data files, remembering what each path last held as far as this process
// knows, so that a write never silently replaces content another program put there.
class DataFiles {
  public:
    Result<std::string> read(std::string_view path);
    // Replaces the file through its temporary file; content nobody here has seen is kept beside
    // it as "<stem>.conflict-<UTC time>.json" first, once. A link is kept: the file it leads to
    // is replaced, through a temporary file in that file's folder.
    Status write(std::string_view path, std::string_view content);
    // Copies the file, as it is now, beside itself as "<stem>.corrupt-<UTC time>.json" under a
    // name no file has yet, before a write replaces content nothing here could use. Returns that
    // name.
    Result<std::string> keep_aside(std::string_view path);

  private:
    std::map<std::string, std::size_t, std::less<>> known_;
};

}  // namespace kestro::data_file

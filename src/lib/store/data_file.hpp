#pragma once
// Reading and replacing the user's JSON data file.
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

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
    // Replaces the file through its temporary file, and returns nothing; or, when another program
    // changed the file since this process last read or wrote it (a sync tool, say), leaves that
    // version in place and keeps `content` beside it as "<stem>.conflict-kestro-<UTC time>.json",
    // returning that name: the caller then loads the other version. Content this process never
    // saw at all is kept as "<stem>.conflict-<UTC time>.json" before it is replaced. Each content
    // is copied once. A link is kept: the file it leads to is replaced, through a temporary file
    // in that file's folder.
    Result<std::optional<std::string>> write(std::string_view path, std::string_view content);
    // Copies the file, as it is now, beside itself as "<stem>.corrupt-<UTC time>.json" under a
    // name no file has yet, before a write replaces content nothing here could use. Returns that
    // name.
    Result<std::string> keep_aside(std::string_view path);
    // At exit: each file whose last write here was since replaced by another program gets that
    // write kept beside it as a conflict copy, so that nothing written here is lost unseen.
    void keep_replaced_writes();

  private:
    struct Known {
        std::optional<std::size_t> seen;  // fingerprint of the content last read or written here
        std::string written;              // the content last written here, empty before any write
        std::map<std::size_t, std::string> copies;  // fingerprint → conflict copy made
    };
    Result<std::string> copy_once(Known& known, const std::string& target, std::string_view tag,
                                  std::string_view bytes, std::optional<mode_t> mode);

    std::map<std::string, Known, std::less<>> known_;
};

}  // namespace kestro::data_file

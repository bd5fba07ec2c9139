#pragma once
// The update manifest the update host serves: the version offered and, for the running target,
// where its executable is and its signature.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace kestro::update_manifest {

struct Manifest {
    std::string version;
    std::string notes;     // empty when absent
    std::string pub_date;  // empty when absent
    std::string url;
    std::string signature;  // Base64 of the signature file's text
    nlohmann::json raw;
};

// The manifest's name for this build: operating system and processor.
std::string_view running_target();

// Reads the manifest text and picks the entry of `target`, from "platforms" or, without that
// member, from the top-level "url" and "signature".
Result<Manifest> parse(std::string_view text, std::string_view target);

}  // namespace kestro::update_manifest

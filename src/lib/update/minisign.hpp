#pragma once
// Checks a file against a minisign signature and public key, both as the text their files hold.
// The key line is Base64 of "Ed", an 8-byte key id and the 32-byte Ed25519 key. The signature file
// has four lines: an untrusted comment; Base64 of the algorithm ("Ed" signs the file itself, "ED"
// its BLAKE2b-512 hash), the key id and the 64-byte signature; "trusted comment: " and its text;
// Base64 of the 64-byte signature over the first signature followed by that text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace kestro::minisign {

// `public_key` is the key file's text (comment line and key line) or the key line alone;
// `signature` is the signature file's text. Gives the verified trusted comment. Any fault in
// either, or a file that does not match, is an error.
Result<std::string> verify(std::string_view public_key, std::string_view signature,
                           std::span<const std::uint8_t> file);

}  // namespace kestro::minisign

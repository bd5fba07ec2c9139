/*
 * Verifies a file in two steps under one Ed25519 key: first the file's signature, then a second
 * signature that covers the first one and the trusted comment. Both texts are split by lines_of
 * and their Base64 lines decoded to fixed sizes before any byte is picked out. The comment is
 * returned only after both steps pass, so a caller can rely on it as much as on the file.
 */
#include "lib/update/minisign.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "lib/text/base64.hpp"

namespace kestro::minisign {

namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kKeyBytes = crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

// The text's lines, without line ends; a last empty line (after the final newline) is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline runs to the end of the text. Blank lines in between are
        // kept and count: "a\r\n\nb\n" gives "a", "" and "b", so a stray blank line makes the
        // callers' line counts fail.
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The id only tells which key is meant; the key is what signatures are checked with.
struct PublicKey {
    std::array<std::uint8_t, kKeyIdBytes> id{};
    std::array<std::uint8_t, kKeyBytes> key{};
};

Result<PublicKey> read_public_key(std::string_view text) {
    auto lines = lines_of(text);
    // The comment line is optional, so a bare key line also leaves exactly one line.
    if (!lines.empty() && lines.front().starts_with(kUntrustedPrefix)) lines.erase(lines.begin());
    if (lines.size() != 1) return fail("the public key is not a minisign public key");
    const auto bytes = base64::decode(lines.front());
    // The size is 2 + 8 + 32 = 42 bytes, and testing it first makes the index reads and the copies
    // below valid. The letters are "Ed" here even when signatures use "ED".
    if (!bytes || bytes->size() != 2 + kKeyIdBytes + kKeyBytes || (*bytes)[0] != 'E' ||
        (*bytes)[1] != 'd') {
        return fail("the public key is not a minisign public key");
    }
    PublicKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, kKeyIdBytes);
    std::memcpy(key.key.data(), bytes->data() + 2 + kKeyIdBytes, kKeyBytes);
    return key;
}

}  // namespace

Result<std::string> verify(std::string_view public_key, std::string_view signature,
                           std::span<const std::uint8_t> file) {
    // Must come before other libsodium calls. Repeating it is harmless: it gives 1 when the
    // library is already set up, so only a negative result is a failure.
    if (sodium_init() < 0) return fail("the signature library could not start");
    auto key = read_public_key(public_key);
    if (!key) return Error{key.error()};

    const auto lines = lines_of(signature);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix)) {
        return fail("the signature is not a minisign signature");
    }
    const auto signed_part = base64::decode(lines[1]);
    // 2 + 8 + 64 = 74 bytes: algorithm, key id, signature.
    if (!signed_part || signed_part->size() != 2 + kKeyIdBytes + kSignatureBytes) {
        return fail("the signature is not a minisign signature");
    }
    const auto* algorithm = signed_part->data();
    const bool prehashed = algorithm[0] == 'E' && algorithm[1] == 'D';
    if (!prehashed && !(algorithm[0] == 'E' && algorithm[1] == 'd')) {
        return fail("the signature uses an unknown algorithm");
    }
    // Gives a clearer error for a signature by another key. The id is not proof of anything; the
    // check of the signature below decides.
    if (std::memcmp(signed_part->data() + 2, key.value().id.data(), kKeyIdBytes) != 0) {
        return fail("the signature was made with another key");
    }
    const std::uint8_t* file_signature = signed_part->data() + 2 + kKeyIdBytes;

    bool valid = false;
    if (prehashed) {
        // crypto_generichash is BLAKE2b, and its largest output is the 64 bytes that "ED"
        // signatures are made over. A shorter hash would match none of them.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), file.data(), file.size(), nullptr, 0);
        valid = crypto_sign_verify_detached(file_signature, hash.data(), hash.size(),
                                            key.value().key.data()) == 0;
    } else {
        valid = crypto_sign_verify_detached(file_signature, file.data(), file.size(),
                                            key.value().key.data()) == 0;
    }
    if (!valid) return fail("the signature does not match the file");

    // The trusted comment is bound to the file's signature by a second one over both.
    const auto comment = lines[2].substr(kTrustedPrefix.size());
    const auto global = base64::decode(lines[3]);
    if (!global || global->size() != kSignatureBytes) {
        return fail("the signature is not a minisign signature");
    }
    // The order is part of what was signed: the 64 raw signature bytes, then the comment without
    // its prefix or line end.
    std::vector<std::uint8_t> covered(file_signature, file_signature + kSignatureBytes);
    covered.insert(covered.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(),
                                    key.value().key.data()) != 0) {
        return fail("the signature's trusted comment does not match");
    }
    return std::string(comment);
}

}  // namespace kestro::minisign

/*
 * Answers a page's request for a file from the Brotli-compressed assets. `serve` turns the request
 * path into a table key, `resolve` looks it up with fallbacks, and `decompress` unpacks the match.
 * An HTML page then gets fresh nonces written into its text and the same values into its
 * Content-Security-Policy header; other types go out without headers. Failures come back as a
 * `Result` error, so no half-built response leaves `serve`.
 */
#include "lib/bridge/assets.hpp"

#include <brotli/decode.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "lib/config.hpp"

namespace kestro::assets {

// The map keeps pointers into `assets`, so that array must outlive the table. When a path occurs
// twice, `emplace` keeps the first entry.
AssetTable::AssetTable(std::span<const PackedAsset> assets) {
    for (const auto& asset : assets) by_path_.emplace(std::string(asset.path), &asset);
}

const PackedAsset* AssetTable::find(std::string_view path) const {
    auto it = by_path_.find(path);
    return it == by_path_.end() ? nullptr : it->second;
}

std::string content_type_for(std::string_view path) {
    static const std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".txt", "text/plain; charset=utf-8"},
        {".map", "application/json"},
    }};
    // The last dot counts only after the last slash: `app.min.js` gives `.js`, while `v1.2/readme`
    // has no extension and gets the generic binary type. The comparison is case-sensitive, so
    // `.PNG` gets that type too.
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const auto extension = path.substr(dot);
        for (const auto& [suffix, type] : types) {
            if (suffix == extension) return std::string(type);
        }
    }
    return "application/octet-stream";
}

ssize_t system_random(void* buffer, std::size_t size) {
    return ::getrandom(buffer, size, 0);
}

Result<std::string> random_nonce(const RandomFill& fill) {
    std::array<unsigned char, 18> bytes{};
    std::size_t filled = 0;
    // `fill` may return fewer bytes than asked, so each round requests just the rest. An
    // interrupted call (-1 with EINTR) matches no branch below and is retried; a count of 0 has to
    // fail, since the loop might otherwise never end.
    while (filled < bytes.size()) {
        const auto n = fill(bytes.data() + filled, bytes.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // Without randomness a nonce would be guessable; better no page than a weak policy.
            return fail("no random bytes for a nonce: " + std::string(std::strerror(errno)));
        } else if (n == 0) {
            return fail("no random bytes for a nonce");
        }
    }
    // URL-safe Base64 of 18 bytes: 24 characters, no padding.
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make one 24-bit number, read as four 6-bit indexes from the top: FF 00 01
        // gives 63, 48, 0, 1, which is `_wAB`. The array length must stay a multiple of 3, or `i +
        // 2` would run past its end.
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[(v >> shift) & 63];
    }
    return text;
}

Result<std::string> decompress(const PackedAsset& asset) {
    std::string out(asset.size, '\0');
    std::size_t decoded = out.size();
    const auto status =
        BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                                reinterpret_cast<std::uint8_t*>(out.data()));
    // The recorded size is both the buffer's capacity and the exact length expected: longer data
    // makes the decoder fail, shorter data is caught by comparing `decoded`.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
        return fail("asset " + std::string(asset.path) + " is damaged");
    }
    return out;
}

namespace {

bool replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    bool found = false;
    // The search resumes behind the inserted value, so a value containing the placeholder is not
    // replaced again.
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
        found = true;
    }
    return found;
}

const PackedAsset* resolve(const AssetTable& table, const std::string& path,
                           const DebugLog& debug) {
    // `settings` is tried as `settings`, `settings.html`, `settings/index.html` and finally
    // `index.html`. An unknown path therefore gets the main page, and null is returned only when
    // the table lacks `index.html` as well.
    const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html",
                                                "index.html"};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (const auto* asset = table.find(candidates[i])) return asset;
        if (debug && i + 1 < candidates.size()) {
            debug("asset " + candidates[i] + " not found; trying " + candidates[i + 1]);
        }
    }
    return nullptr;
}

}  // namespace

Result<Response> serve(const AssetTable& table, std::string_view request_path,
                       const ServeOptions& options) {
    std::string path(request_path);
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty() || path.back() == '/') path += "index.html";

    const auto* asset = resolve(table, path, options.debug);
    if (!asset) return fail("asset not found: " + path);

    auto body = decompress(*asset);
    if (!body) return Error{body.error()};

    // The type follows the asset found, not the path requested: `settings` answered by
    // `settings.html` must count as HTML to get its policy.
    Response response{
        std::string(asset->path), content_type_for(asset->path), std::move(body.value()), {}};
    if (response.content_type.starts_with("text/html")) {
        auto style_nonce = options.make_nonce();
        auto script_nonce = options.make_nonce();
        if (!style_nonce) return Error{style_nonce.error()};
        if (!script_nonce) return Error{script_nonce.error()};
        // A page without the style placeholder has nothing that carries the nonce, so the policy
        // is built with an empty one.
        if (!replace_all(response.body, kStyleNoncePlaceholder, style_nonce.value())) {
            style_nonce.value().clear();
        }
        auto policy = config::content_security_policy(style_nonce.value());
        if (replace_all(response.body, kScriptNoncePlaceholder, script_nonce.value())) {
            policy += "; script-src 'self' 'nonce-" + script_nonce.value() + "'";
        }
        response.headers.emplace_back("Content-Security-Policy", std::move(policy));
    }
    return response;
}

}  // namespace kestro::assets

#pragma once
// The UI layer's files, compressed into the executable, and the rules for serving them to the page.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace kestro::assets {

// One file of the build, Brotli-compressed.
struct PackedAsset {
    std::string_view path;
    std::span<const unsigned char> compressed;
    std::size_t size;  // bytes once decompressed
};

// The files generated into the build tree from dist/.
std::span<const PackedAsset> packaged();

class AssetTable {
  public:
    explicit AssetTable(std::span<const PackedAsset> assets);
    const PackedAsset* find(std::string_view path) const;

  private:
    std::map<std::string, const PackedAsset*, std::less<>> by_path_;
};

struct Response {
    std::string path;  // the asset actually served
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

inline constexpr std::string_view kStyleNoncePlaceholder = "__KESTRO_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__KESTRO_SCRIPT_NONCE__";

std::string content_type_for(std::string_view path);

// Fills a buffer with random bytes as getrandom(2) does: the count filled, or -1 and errno.
using RandomFill = std::function<ssize_t(void* buffer, std::size_t size)>;
ssize_t system_random(void* buffer, std::size_t size);

// A fresh random nonce, unguessable, safe inside a header and an HTML attribute; an error when
// the system gives no random bytes (interrupted calls are retried).
Result<std::string> random_nonce(const RandomFill& fill = system_random);

using DebugLog = std::function<void(const std::string&)>;

struct ServeOptions {
    std::function<Result<std::string>()> make_nonce = [] { return random_nonce(); };
    DebugLog debug = {};
};

// Answers a request of the page for `path` (the URI's path, with or without its leading "/").
Result<Response> serve(const AssetTable& table, std::string_view path,
                       const ServeOptions& options = {});

Result<std::string> decompress(const PackedAsset& asset);

}  // namespace kestro::assets

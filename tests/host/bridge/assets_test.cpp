/*
 * Checks how packed assets reach the page: lookup with its fallbacks, unpacking, content types,
 * and the content security policy with its nonces. Most tests pack a few small files with Fixture,
 * build a table from them and call serve() on it. Policies are parsed into sets by directives()
 * and judged by expect_locked_down(), so their wording and order may change as long as their
 * meaning holds. The last test reads the table built into the program instead.
 */
#include "lib/bridge/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "lib/config.hpp"

namespace kestro::assets {
namespace {

// A small asset table built the way the build packs dist/.
class Fixture {
  public:
    void add(std::string path, const std::string& content) {
        // The buffer has Brotli's worst-case size plus 16 bytes. The encoder overwrites `size`
        // with the number of bytes written, and the buffer is then cut to that.
        std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(content.size()) + 16);
        std::size_t size = packed.size();
        BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                              &size, packed.data());
        packed.resize(size);
        paths_.push_back(std::move(path));
        data_.push_back(std::move(packed));
        // The size recorded is the unpacked one, which serve() compares with what unpacking gives.
        entries_.push_back({paths_.back(), data_.back(), content.size()});
    }
    AssetTable table() const { return AssetTable(entries_); }
    // Writable, so that a test can spoil an entry before table() hands the entries over.
    std::vector<PackedAsset>& entries() { return entries_; }

  private:
    // A deque leaves its elements where they are when it grows at the end, so references to
    // earlier paths and bytes outlast later add() calls. A vector would move them.
    std::deque<std::string> paths_;
    std::deque<std::vector<unsigned char>> data_;
    std::vector<PackedAsset> entries_;
};

// The placeholder in the style element is what serve() replaces with a fresh nonce.
const std::string kPage =
    "<html><head><style nonce=\"__KESTRO_STYLE_NONCE__\">body{}</style></head><body><div "
    "id=\"app\"></div></body></html>";

// A policy's directives, each with its set of sources. A directive named twice is a fault: the
// browser would ignore the second.
std::map<std::string, std::set<std::string>> directives(const std::string& policy) {
    std::map<std::string, std::set<std::string>> found;
    std::stringstream parts(policy);
    std::string part;
    while (std::getline(parts, part, ';')) {
        std::stringstream words(part);
        std::string name, source;
        // A piece with no words, as after a closing semicolon, is skipped.
        if (!(words >> name)) continue;
        EXPECT_FALSE(found.count(name)) << name << " twice in " << policy;
        // This creates the set even when no source follows, so an empty directive counts as
        // present and sources_for() does not fall back to the default for it.
        auto& sources = found[name];
        while (words >> source) sources.insert(source);
    }
    return found;
}

// The sources a kind of request may use: its own directive, else the default.
const std::set<std::string>& sources_for(const std::map<std::string, std::set<std::string>>& policy,
                                         const std::string& directive) {
    const auto own = policy.find(directive);
    // at() throws when the default is missing too, which is why expect_locked_down() asserts
    // default-src before it comes here.
    return own != policy.end() ? own->second : policy.at("default-src");
}

// What the page's policy must mean, whatever its wording: scripts, frames, objects and images
// only from the program's own origin, with no inline code and no eval; fonts only our own;
// connections only to us and the update server, over TLS.
void expect_locked_down(const std::map<std::string, std::set<std::string>>& policy) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(policy.count("default-src"));
    EXPECT_EQ(policy.at("default-src"), std::set<std::string>{"'self'"});
    for (const auto& [name, sources] : policy) {
        for (const auto& source : sources) {
            EXPECT_TRUE(source != "*" && source != "data:" && source != "blob:" &&
                        source != "http:" && source != "https:" && source != "'unsafe-eval'" &&
                        source != "'wasm-unsafe-eval'" && !source.starts_with("http://"))
                << name << " allows " << source;
        }
    }
    // These kinds go through sources_for(), so a policy may leave a directive out and is then
    // judged by its default-src.
    for (const auto* kind : {"script-src", "object-src", "frame-src", "img-src", "worker-src"}) {
        for (const auto& source : sources_for(policy, kind)) {
            EXPECT_TRUE(source == "'self'" || source.starts_with("'nonce-"))
                << kind << " allows " << source;
        }
    }
    for (const auto& source : sources_for(policy, "font-src")) {
        EXPECT_TRUE(source == "'self'" || source == config::kOrigin)
            << "font-src allows " << source;
    }
    // Equality also demands that the update server is present. As default-src may hold nothing but
    // 'self', the policy has to spell out connect-src to pass.
    EXPECT_EQ(sources_for(policy, "connect-src"),
              (std::set<std::string>{"'self'", std::string(config::kUpdateHost)}));
    EXPECT_TRUE(config::kUpdateHost.starts_with("https://"));
}

// The order matters to ADamagedAssetIsAnErrorNotGarbage, which takes main.js as the second entry.
// about.html and docs/index.html are there for the two guesses made for a path without an
// extension.
Fixture site() {
    Fixture f;
    f.add("index.html", kPage);
    f.add("main.js", "console.log(1)");
    f.add("main.css", "body{}");
    f.add("about.html", "<p>about</p>");
    f.add("docs/index.html", "<p>docs</p>");
    f.add("chunks/store-AB12.js", "export{}");
    return f;
}

// The tries are the path itself, the path with .html, the path with /index.html, and last the
// page. So "docs" misses docs.html and ends at docs/index.html. A query is taken as part of the
// name: "main.js?v=1" matches no entry and gets the page. Paths that climb out of the folder match
// nothing in the table either, and the reply is still a success.
TEST(AssetServing, FindsThePathOrFallsBackToThePage) {
    const auto f = site();
    const auto table = f.table();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "index.html"},
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"main.js", "main.js"},
        {"/chunks/store-AB12.js", "chunks/store-AB12.js"},
        {"about", "about.html"},
        {"docs", "docs/index.html"},
        {"docs/", "docs/index.html"},
        {"missing/file.js", "index.html"},
        {"../../etc/passwd", "index.html"},
        {"%2e%2e/%2e%2e/etc/passwd", "index.html"},
        {"main.js?v=1", "index.html"},
        {"main.js/..", "index.html"},
    };
    for (const auto& [request, served] : cases) {
        const auto response = serve(table, request);
        ASSERT_TRUE(response.ok()) << request;
        EXPECT_EQ(response.value().path, served) << request;
    }
}

TEST(AssetServing, LogsEachMissBeforeTheNextTry) {
    const auto f = site();
    std::vector<std::string> lines;
    ServeOptions options;
    options.debug = [&](const std::string& line) { lines.push_back(line); };
    ASSERT_TRUE(serve(f.table(), "docs", options).ok());
    // Misses are logged but the hit is not, so the third try, which succeeds, adds no line.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"asset docs not found; trying docs.html",
                                        "asset docs.html not found; trying docs/index.html"}));
}

TEST(AssetServing, WithoutThePageAMissingPathIsAnError) {
    Fixture f;
    f.add("main.js", "x");
    const auto response = serve(f.table(), "/nowhere");
    ASSERT_FALSE(response.ok());
    // The error gives the path without its leading slash.
    EXPECT_EQ(response.error(), "asset not found: nowhere");
}

TEST(AssetServing, ServesTheDecompressedBytesWithTheirContentType) {
    const auto f = site();
    const auto response = serve(f.table(), "main.js");
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response.value().body, "console.log(1)");
    EXPECT_EQ(response.value().content_type, "text/javascript; charset=utf-8");
    EXPECT_TRUE(response.value().headers.empty()) << "only pages carry the policy";
}

// The extension is looked for in the last path segment, so the dot in "dir.v2/file" does not count
// and the type falls back to plain bytes.
TEST(AssetServing, ContentTypesByExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"index.html", "text/html; charset=utf-8"},
        {"main.css", "text/css; charset=utf-8"},
        {"a/b.woff2", "font/woff2"},
        {"icon.png", "image/png"},
        {"logo.svg", "image/svg+xml"},
        {"data.json", "application/json"},
        {"README", "application/octet-stream"},
        {"dir.v2/file", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(AssetServing, PageCarriesThePolicyWithAFreshNonceThatMatchesItsStyle) {
    const auto f = site();
    const auto table = f.table();
    std::vector<std::string> nonces;
    // Two requests to the same table, so that a nonce made once and kept would show up as equal
    // values below.
    for (int i = 0; i < 2; ++i) {
        const auto response = serve(table, "/");
        ASSERT_TRUE(response.ok());
        const auto& r = response.value();
        ASSERT_EQ(r.headers.size(), 1u);
        EXPECT_EQ(r.headers[0].first, "Content-Security-Policy");
        std::smatch in_page;
        ASSERT_TRUE(std::regex_search(r.body, in_page, std::regex("nonce=\"([A-Za-z0-9_-]+)\"")));
        const std::string nonce = in_page[1];
        // A placeholder left in the page would be a nonce that stays the same for each request.
        EXPECT_EQ(r.body.find("__KESTRO_STYLE_NONCE__"), std::string::npos);
        const auto policy = directives(r.headers[0].second);
        ASSERT_TRUE(policy.count("style-src"));
        EXPECT_TRUE(policy.at("style-src").count("'nonce-" + nonce + "'"))
            << "the page's own style element carries the policy's nonce";
        expect_locked_down(policy);
        nonces.push_back(nonce);
    }
    EXPECT_NE(nonces[0], nonces[1]);
    // With 6 bits to a character, 22 characters are the fewest that can carry 128 bits, since 21
    // hold just 126.
    EXPECT_GE(nonces[0].size(), 22u);
}

TEST(AssetServing, PolicyWithoutNonceIsJustAsTight) {
    const auto policy = directives(config::content_security_policy());
    expect_locked_down(policy);
    for (const auto& source : policy.at("style-src")) {
        EXPECT_FALSE(source.starts_with("'nonce-")) << source;
    }
}

// The script placeholder works like the style one: its nonce joins 'self' in script-src, and the
// set comparison rules out further sources.
TEST(AssetServing, AScriptNonceInThePageAllowsThatScriptAndNoOther) {
    Fixture f;
    f.add("index.html", "<script nonce=\"__KESTRO_SCRIPT_NONCE__\">boot()</script>");
    const auto response = serve(f.table(), "/");
    ASSERT_TRUE(response.ok());
    std::smatch in_page;
    ASSERT_TRUE(std::regex_search(response.value().body, in_page,
                                  std::regex("nonce=\"([A-Za-z0-9_-]+)\"")));
    const auto policy = directives(response.value().headers.at(0).second);
    EXPECT_EQ(policy.at("script-src"),
              (std::set<std::string>{"'self'", "'nonce-" + std::string(in_page[1]) + "'"}));
    expect_locked_down(policy);
}

TEST(AssetServing, ADamagedAssetIsAnErrorNotGarbage) {
    auto f = site();
    auto& entry = f.entries()[1];
    // main.js unpacks to 14 bytes while the entry now claims 19.
    entry.size += 5;  // the packed bytes no longer give the size the table claims
    const auto response = serve(f.table(), "main.js");
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(), "asset main.js is damaged");
}

TEST(AssetServing, WithoutRandomBytesTheNonceFailsInsteadOfWaitingForever) {
    int calls = 0;
    // Makes a random source that fails with the given error and counts how often it is asked.
    // ENOSYS is permanent, so one call has to be enough.
    const auto failing = [&calls](int error) {
        return [&calls, error](void*, std::size_t) -> ssize_t {
            ++calls;
            errno = error;
            return -1;
        };
    };
    EXPECT_FALSE(random_nonce(failing(ENOSYS)).ok());
    EXPECT_EQ(calls, 1);
    // An interrupted call is tried again; short reads add up.
    calls = 0;
    // After the interrupted call the bytes come at most four at a time. 18 bytes of 0xFF are 144
    // set bits, or 24 groups of six, and the value 63 is written as an underscore in URL-safe
    // base64. A result with unfilled bytes would hold other characters.
    const auto nonce = random_nonce([&calls](void* buffer, std::size_t size) -> ssize_t {
        if (++calls == 1) {
            errno = EINTR;
            return -1;
        }
        std::memset(buffer, 0xFF, size > 4 ? 4 : size);
        return size > 4 ? 4 : static_cast<ssize_t>(size);
    });
    ASSERT_TRUE(nonce.ok());
    EXPECT_EQ(nonce.value(), std::string(24, '_'));

    ServeOptions options;
    options.make_nonce = [] {
        return random_nonce([](void*, std::size_t) -> ssize_t {
            errno = EIO;
            return -1;
        });
    };
    // When no nonce can be made, the page is refused outright instead of being sent without one.
    EXPECT_FALSE(serve(site().table(), "/", options).ok());
}

TEST(AssetServing, ThePackagedPageIsTheProgramsOwn) {
    const AssetTable table(packaged());
    const auto response = serve(table, "/");
    ASSERT_TRUE(response.ok());
    const auto& page = response.value().body;
    for (const char* part :
         {"<html lang=\"en\">", "<title>Kestro</title>", "<div id=\"app\"></div>",
          "type=\"module\" crossorigin=\"anonymous\" src=\"/main.js\"",
          "rel=\"stylesheet\" crossorigin=\"anonymous\" href=\"/main.css\""}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    // Looked up in the table directly, because serve() would answer a missing script with the page
    // and still report success.
    EXPECT_TRUE(table.find("main.js"));
    EXPECT_TRUE(table.find("main.css"));
}

}  // namespace
}  // namespace kestro::assets

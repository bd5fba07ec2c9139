// JSON from outside the process: store files, data files and the page's messages share one reader
// with a depth bound and mend lone surrogate escapes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "call_command.hpp"
#include "fake_platform.hpp"
#include "lib/host.hpp"
#include "lib/store/data_file.hpp"
#include "lib/store/json_input.hpp"
#include "lib/store/kv_store.hpp"
#include "test_files.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds text with exactly `depth` levels, objects at even positions and arrays at odd ones:
// nested(3) gives {"k":[{"k":1}]}. From depth 1 on the outermost level is an object, as a store
// file needs. The closing loop counts down from depth - 1 to 0 and tests before it decrements, so
// the unsigned index never wraps inside the body.
std::string nested(std::size_t depth, const std::string& inside = "1") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"k\":";
    text += inside;
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "]" : "}";
    return text;
}

class UntrustedJson : public ::testing::Test {
  protected:
    fake::Platform platform;
    fs::path folder = testing_files::fresh_folder("kestro-json");
    // Takes both the platform's services and the folder when constructed, so it has to stay
    // declared after them.
    Host host{platform.services(), folder};

    void TearDown() override { fs::remove_all(folder); }

    void put(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The reply of one message as the page sends it, page key and all.
    std::string send(const std::string& message) {
        // Dropping the opening brace lets the key go in front: {"cmd":"x"} becomes
        // {"key":"...","cmd":"x"}. The message must therefore be an object with at least one
        // member, since {} would end in a stray comma.
        const std::string keyed =
            R"({"key":")" + host.commands().page_key() + "\"," + message.substr(1);
        // The callback writes to this local, so the commands sent here must reply before
        // handle_message returns; otherwise the result would be an empty string.
        std::string got;
        host.commands().handle_message(keyed, Caller{"main", true}, [&](EncodedReply reply) {
            got = reply.ok() ? reply.value() : "error: " + reply.error();
        });
        return got;
    }
};

TEST_F(UntrustedJson, NestingBeyondTheBoundIsDamageInAStoreAnErrorForADataFileAndARefusedMessage) {
    constexpr auto kMax = json_input::kMaxDepth;
    // The depths tried are the bound itself, one level more, and 100,000, which is far beyond it.
    struct Case {
        std::size_t depth;
        bool accepted;
    };
    // The store file and the data file hold `depth` levels; the message wraps one value of
    // `depth` - 2 levels in its own two, so that the stored value round-trips into the file.
    for (const Case c : {Case{kMax, true}, Case{kMax + 1, false}, Case{100'000, false}}) {
        SCOPED_TRACE(c.depth);
        // The depth is part of the name, so no round meets a file left by an earlier one.
        const auto store_file = folder / ("s" + std::to_string(c.depth) + ".json");
        put(store_file, nested(c.depth));
        auto store = KvStore::open(folder, store_file.filename().string(), {});
        ASSERT_TRUE(store);
        EXPECT_EQ(store.value().last_load().kind,
                  c.accepted ? StoreLoad::Kind::Loaded : StoreLoad::Kind::KeptAside);
        // A refused store file was renamed, so its original name is free again. The data file
        // below gets only an error.
        EXPECT_EQ(fs::exists(store_file), c.accepted);

        const auto data_path = (folder / ("d" + std::to_string(c.depth) + ".json")).string();
        put(data_path, nested(c.depth));
        data_file::DataFiles files;
        auto read = files.read(data_path);
        if (c.accepted) {
            EXPECT_TRUE(read) << read.error();
        } else {
            EXPECT_EQ(read.error(), json_input::too_deep_error());
        }

        // The message object and "args" are two levels, so the whole text is c.depth deep. In
        // m.json the value sits inside just one object, giving c.depth - 1 levels, so an accepted
        // value stays within the bound when loaded again.
        const auto reply = send(R"({"cmd":"store|set","args":{"path":"m.json","key":"k","value":)" +
                                nested(c.depth - 2) + "}}");
        if (c.accepted) {
            EXPECT_EQ(reply, "null");
            // What was accepted can be saved, read back and encoded for the page.
            EXPECT_EQ(send(R"({"cmd":"store|save","args":{"path":"m.json"}})"), "null");
            EXPECT_EQ(KvStore::open(folder, "m.json", {}).value().last_load().kind,
                      StoreLoad::Kind::Loaded);
        } else {
            // The prefix shows that the message was turned down as a whole, before the command
            // could set anything.
            EXPECT_EQ(reply, "error: message refused: " + json_input::too_deep_error());
        }
    }
}

TEST(JsonInput, LoneSurrogateEscapesBecomeTheReplacementCharacter) {
    // These are the three UTF-8 bytes of U+FFFD.
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("\ud83d")", fffd},
        {R"("\uDC00")", fffd},
        {R"("a\ud800b\udfffc")", "a" + fffd + "b" + fffd + "c"},
        {R"("\ud83d\u0041")", fffd + "A"},
        {R"("\ud83d\ud83d\udccc")", fffd + "\xF0\x9F\x93\x8C"},
        {R"("\ud83d\udccc")", "\xF0\x9F\x93\x8C"},  // a pair stays one character
        {R"("\\ud800")", "\\ud800"},                // an escaped backslash, then plain letters
        {R"("\"\ud800")", "\"" + fffd},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = json_input::parse(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error();
        EXPECT_EQ(parsed.value(), json(expected)) << text;
    }
    // Keys too, and text outside strings is left alone.
    EXPECT_EQ(json_input::parse(R"({"\ud800":[1,"x"]})").value(), (json{{fffd, {1, "x"}}}));
    EXPECT_EQ(json_input::parse(R"({"a" \ud800})").error(), json_input::kNotJson);
}

TEST_F(UntrustedJson, ACardWithALoneSurrogateIsSavedAndAStoreHoldingOneLoads) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(send(R"({"cmd":"store|set","args":{"path":"board.json","key":"board",)"
                   R"("value":{"cards":[{"title":"\uD800 note"}]}}})"),
              "null");
    EXPECT_EQ(send(R"({"cmd":"store|save","args":{"path":"board.json"}})"), "null");
    // The escape was replaced when the message was read, so the saved file already holds the
    // replacement character and needs no mending on its next load.
    EXPECT_EQ(json::parse(std::ifstream(folder / "board.json"))["board"]["cards"][0]["title"],
              fffd + " note");

    put(folder / "settings.json", R"({"name":"\ud83d"})");
    EXPECT_EQ(send(R"({"cmd":"store|load","args":{"path":"settings.json"}})"), "null");
    // The reply is compared as text. This works because the JSON library keeps object keys sorted,
    // so "found" comes before "value" on both sides.
    EXPECT_EQ(send(R"({"cmd":"store|get","args":{"path":"settings.json","key":"name"}})"),
              json({{"found", true}, {"value", fffd}}).dump());

    // The data file's text goes to the page unchanged; the page's reader takes the escape.
    const auto data_path = (folder / "tasks.json").string();
    put(data_path, R"({"title":"\ud83d"})");
    // Reading a data file checks the text but returns the original bytes, unlike a store, which
    // keeps the parsed and mended value.
    EXPECT_EQ(data_file::DataFiles().read(data_path).value(), R"({"title":"\ud83d"})");
}

TEST_F(UntrustedJson, ABoardOfThirtyThousandCardsIsTakenAndSaved) {
    auto cards = json::array();
    // Each card takes roughly 160 bytes as JSON, so the message comes close to 5 MB while its
    // nesting stays shallow. Size alone must not get it refused.
    for (int i = 0; i < 30'000; ++i) {
        cards.push_back({{"id", "c" + std::to_string(i)},
                         {"content", "note " + std::to_string(i)},
                         {"color", "mint"},
                         {"columnId", "todo"},
                         {"order", i},
                         {"createdAt", "2026-12-01T09:00:00.000Z"},
                         {"updatedAt", "2026-12-01T09:00:00.000Z"}});
    }
    // json::array is spelled out because nested braces alone could be taken for an object instead
    // of a list holding one column.
    const json board = {{"columns", json::array({{{"id", "todo"}, {"title", "To do"}}})},
                        {"cards", cards}};
    const json message = {{"cmd", "store|set"},
                          {"args", {{"path", "board.json"}, {"key", "board"}, {"value", board}}}};
    EXPECT_EQ(send(message.dump()), "null");
    EXPECT_EQ(send(R"({"cmd":"store|save","args":{"path":"board.json"}})"), "null");
    // Counting the cards in the file, not in the store, shows that the save wrote the complete
    // board.
    EXPECT_EQ(json::parse(std::ifstream(folder / "board.json"))["board"]["cards"].size(), 30'000u);
}

}  // namespace
}  // namespace kestro

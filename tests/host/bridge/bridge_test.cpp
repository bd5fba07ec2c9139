/*
 * Drives the host's command table as the page would and checks the answers. The Bridge tests run a
 * full Host on fake platform services and a folder on disk, covering argument decoding, the rules
 * on who may call, links and the stores. The BridgeProtocol test compares the built protocol table
 * with its JSON source. The BridgeMessages tests mostly use a bare CommandTable with a small
 * protocol of their own, and several feed it raw message text to reach the parsing, the page key
 * and the encoding of replies.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "call_command.hpp"
#include "fake_platform.hpp"
#include "lib/host.hpp"
#include "test_files.hpp"

namespace kestro {
namespace {

using testing_files::read_file;

using nlohmann::json;

using fake::call_command;

class Bridge : public ::testing::Test {
  protected:
    fake::Platform platform;
    // A fresh folder per test, so no earlier run's files are seen.
    std::filesystem::path folder = testing_files::fresh_folder("kestro-bridge");
    // Declared after platform and folder because its initializer uses both, and members are built
    // in the order they are declared.
    Host host{platform.services(), folder};

    // Runs before the members are destroyed, so the host still exists when its folder is deleted.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The program always has an updater; this one reaches no server.
    void offer_updater() {
        // Tasks run in place and each fetch fails at once, so neither a thread nor a network is
        // involved. The tests that walk through the whole protocol table call this first, so that
        // the updater's calls have something behind them.
        host.use_updater(std::make_unique<Updater>(
            UpdaterSettings{}, [](std::function<void()> task) { task(); },
            [](const https_fetch::Request&) -> Result<std::vector<std::uint8_t>> {
                return fail("offline");
            }));
    }
};

// An empty error means that success is expected. When an error is given, the result is not looked
// at.
struct Case {
    const char* name;
    json args;
    json result;        // when the call succeeds
    std::string error;  // when it fails
};

// Decoding stops at the first argument that fails, in the table's order. With path 5 and content 7
// both are of the wrong type, yet the error names path; once path is a string, the missing content
// is named. Arguments the table does not know, such as "unused", are ignored, and command names
// are case-sensitive.
TEST_F(Bridge, DispatchDecodesArgumentsInTableOrderAndNamesEachError) {
    // The rest of each message is the JSON library's own text passed through, so these
    // expectations depend on its wording.
    const std::string reader = "[json.exception.";
    const std::vector<Case> cases = {
        {"cmd_get_hostname", json::object(), "workstation", ""},
        {"cmd_get_monitors", json::object(),
         json::parse(R"([{"name":"HDMI-1","width":1920,"height":1080}])"), ""},
        {"cmd_hide_window", {{"unused", 1}}, nullptr, ""},
        {"cmd_set_preferred_monitor", {{"name", ""}}, nullptr, ""},
        {"app|version", json::object(), "0.30.0", ""},
        {"Cmd_Get_Hostname", json::object(), nullptr, "Command Cmd_Get_Hostname not found"},
        {"cmd_nothing", json::object(), nullptr, "Command cmd_nothing not found"},
        {"shell|run", json::object(), nullptr, "Command shell|run not found"},
        {"global-shortcut|register", json::object(), nullptr,
         "Command global-shortcut|register not found"},
        {"window|create",
         {{"label", "second"}},
         nullptr,
         "Command window|create not allowed by ACL"},
        {"fs|read_file",
         {{"path", "/etc/passwd"}},
         nullptr,
         "Command fs|read_file not allowed by ACL"},
        {"cmd_set_auto_dismiss", json::object(), nullptr,
         "invalid args `enabled` for command `cmd_set_auto_dismiss`: " + reader +
             "out_of_range.403] key 'enabled' not found"},
        {"cmd_set_auto_dismiss",
         {{"enabled", "false"}},
         nullptr,
         "invalid args `enabled` for command `cmd_set_auto_dismiss`: " + reader +
             "type_error.302] type must be boolean, but is string"},
        {"cmd_write_data_file",
         {{"content", "x"}},
         nullptr,
         "invalid args `path` for command `cmd_write_data_file`: " + reader +
             "out_of_range.403] key 'path' not found"},
        {"cmd_write_data_file",
         {{"path", 5}, {"content", 7}},
         nullptr,
         "invalid args `path` for command `cmd_write_data_file`: " + reader +
             "type_error.302] type must be string, but is number"},
        {"cmd_write_data_file",
         {{"path", "/tmp/a.json"}},
         nullptr,
         "invalid args `content` for command `cmd_write_data_file`: " + reader +
             "out_of_range.403] key 'content' not found"},
        {"change_shortcut", json::array(), nullptr,
         "invalid args `newShortcut` for command `change_shortcut`: " + reader +
             "type_error.304] cannot use at() with array"},
    };
    for (const auto& c : cases) {
        const auto outcome = call_command(host.commands(), c.name, c.args);
        // Checked first, since a call that got no reply has neither a value nor an error worth
        // comparing.
        ASSERT_TRUE(outcome.answered) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(outcome.value, c.result) << c.name << " " << c.args.dump();
        } else {
            EXPECT_EQ(outcome.error, c.error) << c.name << " " << c.args.dump();
        }
    }
}

TEST_F(Bridge, AnArgumentErrorLeavesTheStateAsItWas) {
    // The text "false" is not converted to a boolean. The call is refused during decoding, so
    // auto-dismiss stays on and the window receives no request.
    call_command(host.commands(), "cmd_set_auto_dismiss", {{"enabled", "false"}});
    EXPECT_TRUE(host.auto_dismiss().get());
    EXPECT_TRUE(platform.desktop.window.always_on_top);
    EXPECT_TRUE(platform.desktop.window.calls.empty());
}

TEST_F(Bridge, OnlyTheProgramsOwnPageInItsOwnWindowMayCall) {
    // Each caller breaks one condition and meets the other: the right window showing a foreign
    // page, then the program's page in another window.
    for (const Caller& caller : {Caller{"main", false}, Caller{"second", true}}) {
        for (const char* name : {"cmd_get_hostname", "app|version", "cmd_show_window"}) {
            const auto outcome = call_command(host.commands(), name, json::object(), caller);
            EXPECT_EQ(outcome.error, std::string("Command ") + name + " not allowed by ACL");
        }
    }
    // cmd_show_window was among the refused calls. Had its handler run, the fake window would have
    // recorded it.
    EXPECT_TRUE(platform.desktop.window.calls.empty());
}

TEST_F(Bridge, HostNameFallsBackToTheProductName) {
    // Two ways to end up without a name: the hostname request fails, or it succeeds with an empty
    // string. Both have to give the fallback.
    for (const char* failing : {"hostname", ""}) {
        platform.desktop.failing = {failing};
        platform.desktop.host_name = "";
        EXPECT_EQ(call_command(host.commands(), "cmd_get_hostname").value, json("Kestro"));
    }
}

TEST_F(Bridge, LinksOpenOnlyForWebAndMail) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://kestro.app/help", true}, {"http://example.org", true},
        {"mailto:team@kestro.app", true},  {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},         {"javascript:alert(1)", false},
    };
    for (const auto& [url, opens] : cases) {
        const auto outcome = call_command(host.commands(), "opener|open_url", {{"url", url}});
        EXPECT_EQ(outcome.error.empty(), opens) << url;
    }
    // Comparing the whole list shows that the refused links did not reach the opener, whatever
    // error the page was given.
    EXPECT_EQ(platform.links.opened,
              (std::vector<std::string>{"https://kestro.app/help", "http://example.org",
                                        "mailto:team@kestro.app"}));
}

TEST_F(Bridge, StoreOperationsKeepValuesPerFileAndRefuseOtherPaths) {
    auto& table = host.commands();
    // An unknown key is not an error. The "found" flag lets the page tell a missing key from one
    // whose stored value is null.
    EXPECT_EQ(call_command(table, "store|get", {{"path", "board.json"}, {"key", "board"}}).value,
              json({{"found", false}, {"value", nullptr}}));
    const json board = {{"columns", json::array()}, {"cards", json::array()}};
    call_command(table, "store|set", {{"path", "board.json"}, {"key", "board"}, {"value", board}});
    EXPECT_EQ(call_command(table, "store|get", {{"path", "board.json"}, {"key", "board"}}).value,
              json({{"found", true}, {"value", board}}));
    EXPECT_FALSE(std::filesystem::exists(folder / "board.json")) << "held until saved";
    EXPECT_EQ(call_command(table, "store|save", {{"path", "board.json"}}).value, json(nullptr));
    EXPECT_EQ(json::parse(std::ifstream(folder / "board.json")), json({{"board", board}}));
    // A store is named by a bare file name within the folder: a parent step, an absolute path, a
    // subfolder and an empty name are all refused.
    for (const char* path : {"../board.json", "/etc/passwd", "sub/board.json", ""}) {
        const auto outcome = call_command(table, "store|load", {{"path", path}});
        EXPECT_FALSE(outcome.error.empty()) << path;
    }
}

TEST_F(Bridge, LoadTellsWhatBecameOfADamagedOrUnreadableStore) {
    auto& table = host.commands();
    // The two kinds of trouble get different answers. Cut-off JSON can be read, so the file is
    // moved aside under a new name; a folder in the file's place cannot be read and stays where it
    // is.
    std::ofstream(folder / "board.json") << "{\"board\": [";
    std::filesystem::create_directories(folder / "settings.json");
    // A file that does not exist yet is the normal first start, so there is nothing to report and
    // the reply is null.
    EXPECT_EQ(call_command(table, "store|load", {{"path", "missing.json"}}).value, json(nullptr));

    const auto kept = call_command(table, "store|load", {{"path", "board.json"}}).value;
    ASSERT_TRUE(kept && kept->contains("keptAside")) << kept->dump();
    const std::filesystem::path aside = kept->at("keptAside").get<std::string>();
    EXPECT_TRUE(aside.is_absolute());
    EXPECT_EQ(aside.parent_path(), folder);
    EXPECT_TRUE(std::filesystem::exists(aside));

    const auto unreadable = call_command(table, "store|load", {{"path", "settings.json"}}).value;
    // The trouble is reported as the call's value and not as its error, so the page gets the path
    // and the system's text as separate fields.
    EXPECT_EQ(unreadable, json({{"unreadable", (folder / "settings.json").string()},
                                {"error", "Is a directory (os error 21)"}}));
    call_command(table, "store|set", {{"path", "settings.json"}, {"key", "k"}, {"value", 1}});
    // After an unreadable load, values can still be set in memory, but saving is refused and what
    // stands at the path is left alone.
    EXPECT_FALSE(call_command(table, "store|save", {{"path", "settings.json"}}).error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "settings.json"));

    // A store damaged while the program runs is set aside again on reload.
    std::ofstream(folder / "board.json") << "[]";
    // "[]" is well-formed JSON, but a store has to be an object, so it counts as damaged.
    const auto reloaded = call_command(table, "store|reload", {{"path", "board.json"}}).value;
    ASSERT_TRUE(reloaded && reloaded->contains("keptAside"));
    // The second copy needs a name of its own, or it would overwrite the first.
    EXPECT_NE(reloaded->at("keptAside"), kept->at("keptAside"));
}

TEST_F(Bridge, ReloadOfAStoreDamagedOnDiskSetsItAsideAndRepliesAsLoadDoes) {
    auto& table = host.commands();
    const json path = {{"path", "board.json"}};
    std::ofstream(folder / "board.json") << R"({"board": {"cards": [1, 2]}})";
    ASSERT_EQ(call_command(table, "store|load", path).value, json(nullptr));
    // Shows that the store really held a value, which gives the zero length after the reload its
    // meaning.
    ASSERT_EQ(call_command(table, "store|length", path).value, json(1));

    // The same content cut off in the middle, as an incomplete write would leave it.
    const std::string damaged = R"({"board": {"cards": [1,)";
    std::ofstream(folder / "board.json") << damaged;
    const auto reloaded = call_command(table, "store|reload", path);
    ASSERT_TRUE(reloaded.value && reloaded.value->contains("keptAside")) << reloaded.error;
    const std::filesystem::path aside = reloaded.value->at("keptAside").get<std::string>();
    EXPECT_EQ(aside.parent_path(), folder);
    EXPECT_EQ(read_file(aside), damaged) << "the damaged bytes are kept as they were";
    EXPECT_FALSE(std::filesystem::exists(folder / "board.json"));
    EXPECT_EQ(call_command(table, "store|length", path).value, json(0))
        << "the store starts empty, not with what it held before";

    // Saving writes a fresh file and leaves the kept copy alone.
    call_command(table, "store|set", {{"path", "board.json"}, {"key", "k"}, {"value", 1}});
    // Setting the damaged file aside freed its name, so this save is allowed, unlike one after an
    // unreadable load.
    EXPECT_EQ(call_command(table, "store|save", path).value, json(nullptr));
    EXPECT_EQ(json::parse(std::ifstream(folder / "board.json")), json({{"k", 1}}));
    EXPECT_EQ(read_file(aside), damaged);

    // A file that cannot be read at all gets the same answer as on load.
    std::filesystem::remove(folder / "board.json");
    // A folder stands in for a file that cannot be read, which works whatever rights the test runs
    // with.
    std::filesystem::create_directories(folder / "board.json");
    EXPECT_EQ(call_command(table, "store|reload", path).value,
              json({{"unreadable", (folder / "board.json").string()},
                    {"error", "Is a directory (os error 21)"}}));
}

// The protocol table as its source file has it, read without the generated header; its objects
// keep their order, which is the order arguments are checked in.
using Source = nlohmann::ordered_json;
Source protocol_source() {
    // If the file cannot be opened, the parser sees empty input and throws, so the test fails
    // instead of comparing against an empty table. Key order matters here: sorted keys would put
    // content before path in cmd_write_data_file and so hide a wrong order.
    return Source::parse(std::ifstream(KESTRO_PROTOCOL_JSON));
}

// Calls by name, each with its arguments as [key, type] pairs in order.
using CallMap = std::map<std::string, Source>;

CallMap built_calls(std::span<const protocol::Call> calls) {
    // Looked up with at(), so an argument type missing from this map throws and fails the test.
    static const std::map<protocol::ArgType, std::string> type_names = {
        {protocol::ArgType::Boolean, "boolean"},
        {protocol::ArgType::Text, "text"},
        {protocol::ArgType::Any, "any"}};
    CallMap map;
    for (const auto& call : calls) {
        // Starting from an empty array instead of null makes a call without arguments compare
        // equal to its counterpart from add_source_calls().
        auto& args = map[std::string(call.name)] = Source::array();
        for (const auto& spec : call.args) {
            // Optional arguments take the source file's notation: an optional text argument is
            // written as "text?".
            args.push_back({spec.key, type_names.at(spec.type) + (spec.optional ? "?" : "")});
        }
    }
    return map;
}

// Builds the same form as built_calls(), so the two maps can be compared directly. The prefix
// turns an operation into its full name, "app|" and "version" into "app|version".
void add_source_calls(CallMap& map, const Source& calls, const std::string& prefix = "") {
    for (const auto& [name, args] : calls.items()) {
        auto& list = map[prefix + name] = Source::array();
        for (const auto& [key, type] : args.items()) list.push_back({key, type});
    }
}

// As sets, these lists compare without regard to order or repeats, unlike the argument lists,
// whose order counts.
std::set<std::string> names(std::span<const std::string_view> list) {
    return {list.begin(), list.end()};
}

TEST(BridgeProtocol, TheBuiltTableIsTheSourceTable) {
    const auto source = protocol_source();
    CallMap commands;
    add_source_calls(commands, source["commands"]);
    CallMap served;
    std::set<std::string> granted;
    std::set<std::string> areas;
    for (const auto& [area, ops] : source["operations"].items()) {
        areas.insert(area);
        const auto prefix = area + "|";
        // An area may leave out "served" or "alsoGranted"; a missing one is read as empty.
        const auto area_served = ops.value("served", Source::object());
        add_source_calls(served, area_served, prefix);
        // The grant is the union of the served operations and those listed under "alsoGranted",
        // which have no entry in the served calls.
        for (const auto& [op, args] : area_served.items()) granted.insert(prefix + op);
        for (const auto& op : ops.value("alsoGranted", Source::array())) {
            granted.insert(prefix + op.get<std::string>());
        }
    }
    std::set<std::string> events;
    for (const auto& [name, payload] : source["events"].items()) events.insert(name);

    EXPECT_EQ(built_calls(protocol::kTable.commands), commands);
    EXPECT_EQ(built_calls(protocol::kTable.operations), served);
    EXPECT_EQ(names(protocol::kTable.granted), granted);
    EXPECT_EQ(names(protocol::kTable.areas), areas);
    EXPECT_EQ(names(protocol::kTable.events), events);
    EXPECT_EQ(protocol::kDefaultShortcut, source["defaultShortcut"].get<std::string>());
}

TEST_F(Bridge, TheHostServesEveryCallOfTheTableAndNoOther) {
    offer_updater();
    // An empty list means that each call in the table has a handler, which requires the updater
    // offered above.
    EXPECT_EQ(host.commands().unserved(), std::vector<std::string_view>{});
    CommandTable table;
    // A handler for a name the table does not serve is a programming error, so it is reported when
    // the handler is registered and not when the page calls.
    EXPECT_THROW(table.serve("cmd_not_in_the_table", [](const json&, const Responder&) {}),
                 std::logic_error);
    EXPECT_THROW(table.serve("window|create", [](const json&, const Responder&) {}),
                 std::logic_error);
}

TEST_F(Bridge, ThePageMayCallExactlyWhatTheTableGrantsWithTheTablesArguments) {
    offer_updater();
    const auto source = protocol_source();
    // A call without its first required argument is refused before its handler runs, naming that
    // argument: the call is registered, granted and checked against the table's arguments.
    const auto expect_args_checked = [&](const std::string& name, const auto& args) {
        for (const auto& [first, type] : args.items()) {
            // Optional arguments end in "?" and cannot trigger the error, so the search goes on to
            // the first required one. The template keyword is needed because the type of `type`
            // depends on the lambda's auto parameter.
            if (type.template get<std::string>().ends_with("?")) continue;
            EXPECT_TRUE(call_command(host.commands(), name)
                            .error.starts_with("invalid args `" + first + "` for command `" + name))
                << name;
            // One argument per call is enough: decoding stops at the first that is missing, so an
            // empty call cannot name a later one.
            return;
        }
        // Every argument may be left out: the call reaches its handler.
        if (!args.empty()) {
            const auto answer = call_command(host.commands(), name);
            // The handler may well fail for reasons of its own, such as the updater being offline,
            // so just the two refusals that come before a handler are ruled out. Calls that take
            // no arguments are not made here.
            EXPECT_NE(answer.error, not_allowed_error(name));
            EXPECT_NE(answer.error, not_found_error(name));
        }
    };
    for (const auto& [name, args] : source["commands"].items()) expect_args_checked(name, args);
    for (const auto& [area, ops] : source["operations"].items()) {
        const auto served = ops.value("served", Source::object());
        for (const auto& [op, args] : served.items()) expect_args_checked(area + "|" + op, args);
        for (const auto& op : ops.value("alsoGranted", Source::array())) {
            const auto name = area + "|" + op.get<std::string>();
            // An operation that is granted but has no handler is "not found", while one outside
            // the grant, as below, is "not allowed".
            EXPECT_EQ(call_command(host.commands(), name).error, not_found_error(name));
        }
        const auto refused = area + "|not_granted";
        EXPECT_EQ(call_command(host.commands(), refused).error, not_allowed_error(refused));
    }
}

TEST(BridgeMessages, ControlCharactersInACommandNameAreQuotedInTheError) {
    CommandTable table;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("cmd\0_x", 6), "Command cmd\\u0000_x not found"},
        {"a\nb\x7f", "Command a\\u000ab\\u007f not found"},
        {"back\\slash", "Command back\\\\slash not found"},
        {"Cmd_Ünicode", "Command Cmd_Ünicode not found"},
    };
    for (const auto& [name, error] : cases) {
        EXPECT_EQ(call_command(table, name).error, error);
    }
    // The refusal for a wrong window label quotes the name in the same way.
    EXPECT_EQ(
        call_command(table, std::string("window|x\0", 9), json::object(), Caller{"x", true}).error,
        "Command window|x\\u0000 not allowed by ACL");
}

// A protocol of the tests' own, for handlers the program does not have.
constexpr protocol::Call kTestCommands[] = {
    {"cmd_ping", {}}, {"cmd_bytes", {}}, {"cmd_twice", {}}, {"cmd_broken", {}}};
constexpr protocol::Call kTestOperations[] = {{"app|version", {}}};
// An operation needs three entries to be callable: itself in the operations, its full name in the
// grant and its area in the areas.
constexpr std::string_view kTestGrant[] = {"app|version"};
constexpr std::string_view kTestAreas[] = {"app"};
// The fields are the commands, operations, grant, areas and events, the last left empty. The table
// refers to the arrays above instead of holding copies, so they have to live as long as it does.
constexpr protocol::Table kTestProtocol{kTestCommands, kTestOperations, kTestGrant, kTestAreas, {}};

TEST(BridgeMessages, MalformedOrOversizedMessagesGetAnErrorAndNothingRuns) {
    CommandTable table(kTestProtocol);
    int runs = 0;
    table.serve("cmd_ping", [&](const json&, const Responder& reply) {
        ++runs;
        reply(json("pong"));
    });
    const Caller own{"main", true};
    // These messages carry no page key, yet the answer is about their form, so the form is checked
    // before the key. The last one is nothing but blanks and would be malformed as well; getting
    // "message too large" shows that the size is tested before parsing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "malformed message"},
        {"", "malformed message"},
        {"[1,2]", "malformed message"},
        {R"({"cmd":5,"args":{}})", "malformed message"},
        {R"({"args":{}})", "malformed message"},
        {std::string(kMaxMessageBytes + 1, ' '), "message too large"},
    };
    for (const auto& [text, error] : cases) {
        std::string got;
        table.handle_message(text, own,
                             [&](EncodedReply reply) { got = reply.ok() ? "ok" : reply.error(); });
        // Cut to 40 characters so that a failure does not print the oversized message in full.
        EXPECT_EQ(got, error) << text.substr(0, 40);
    }
    EXPECT_EQ(runs, 0);
    std::optional<std::string> value;
    // The counterpart: a well-formed message with the key does run the handler. It has no "args",
    // which may be left out.
    table.handle_message(json({{"cmd", "cmd_ping"}, {"key", table.page_key()}}).dump(), own,
                         [&](EncodedReply reply) { value = reply.value(); });
    // The reply is JSON text, so the quotes belong to the value.
    EXPECT_EQ(value, "\"pong\"");
}

// What reaches the page for one message: every reply, encoded or an error.
std::vector<std::string> replies_to(const CommandTable& table, const json& message) {
    // The replies are collected by reference, so they have to arrive before handle_message()
    // returns, as they do with the handlers here. A list instead of a single value makes a second
    // reply visible.
    std::vector<std::string> got;
    table.handle_message(message.dump(), Caller{"main", true}, [&](EncodedReply reply) {
        got.push_back(reply.ok() ? reply.value() : "error: " + reply.error());
    });
    return got;
}

TEST(BridgeMessages, OnlyMessagesCarryingThePageKeyMayCall) {
    // Sub-frames of any origin can post to the handler but cannot read the main frame's key.
    CommandTable table(kTestProtocol);
    int runs = 0;
    table.serve("cmd_ping", [&](const json&, const Responder& reply) {
        ++runs;
        reply(json("pong"));
    });
    table.serve("app|version", [&](const json&, const Responder& reply) {
        ++runs;
        reply(json("0.30.0"));
    });
    EXPECT_EQ(table.page_key().size(), 24u);
    EXPECT_NE(table.page_key(), CommandTable().page_key());
    // The key has to be a string that matches exactly. The cases are no key, an empty one, one
    // character too many, one too few, a number, and the right key inside an array. The caller is
    // otherwise in order, so the key alone decides.
    const std::vector<json> foreign_keys = {nullptr,
                                            "",
                                            json(table.page_key() + "x"),
                                            json(table.page_key().substr(1)),
                                            5,
                                            json::array({table.page_key()})};
    for (const char* name : {"cmd_ping", "app|version"}) {
        for (const auto& key : foreign_keys) {
            json message = {{"cmd", name}, {"args", json::object()}};
            // The null case stands for a message without a "key" field.
            if (!key.is_null()) message["key"] = key;
            EXPECT_EQ(replies_to(table, message),
                      std::vector<std::string>{"error: " + not_allowed_error(name)})
                << key.dump();
        }
    }
    EXPECT_EQ(runs, 0);
    // The right key on the same table gets through, so the refusals above were not due to the
    // command or the caller.
    EXPECT_EQ(replies_to(table, {{"cmd", "cmd_ping"}, {"key", table.page_key()}}),
              std::vector<std::string>{"\"pong\""});
    EXPECT_EQ(runs, 1);
}

TEST(BridgeMessages, AReplyThatCannotBeEncodedAnswersOnceWithAnError) {
    CommandTable table(kTestProtocol);
    table.serve("cmd_bytes", [](const json&, const Responder& reply) {
        // The byte 0xFF cannot occur in UTF-8, so turning this value into JSON text fails. The
        // error sent in its place uses up the single reply, and "late" is dropped.
        reply(json("HDMI-\xff"));
        reply(json("late"));
    });
    table.serve("cmd_twice", [](const json&, const Responder& reply) {
        reply(json("first"));
        reply(json("second"));
    });
    const auto bad = replies_to(table, {{"cmd", "cmd_bytes"}, {"key", table.page_key()}});
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_TRUE(bad[0].starts_with("error: the reply could not be encoded: ")) << bad[0];
    EXPECT_EQ(replies_to(table, {{"cmd", "cmd_twice"}, {"key", table.page_key()}}),
              std::vector<std::string>{"\"first\""});
}

TEST(BridgeMessages, AFailingHandlerAnswersWithAnErrorInsteadOfEndingTheProgram) {
    CommandTable table(kTestProtocol);
    // at() throws because the arguments are empty, and the handler has not replied by then. The
    // table has to catch the exception and answer itself, or the page would wait for a reply that
    // does not come.
    table.serve("cmd_broken",
                [](const json& args, const Responder&) { (void)args.at("missing").get<int>(); });
    const auto outcome = call_command(table, "cmd_broken", json::object());
    EXPECT_TRUE(outcome.answered);
    EXPECT_NE(outcome.error.find("cmd_broken failed"), std::string::npos);
}

}  // namespace
}  // namespace kestro

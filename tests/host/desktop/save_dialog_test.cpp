/*
 * Checks saving through a dialog at two levels: request_from turns JSON arguments into a folder,
 * file name and filters or refuses them, and the "dialog|save" command carries such a request to
 * the platform and replies later. The command tests run a Host on fake services, where a dialog
 * stays open until the test calls close(), so the state before and after the answer can be checked
 * separately.
 */
#include "lib/desktop/save_dialog.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "call_command.hpp"
#include "fake_platform.hpp"
#include "lib/host.hpp"

namespace kestro {
namespace {

using nlohmann::json;

struct DefaultPathCase {
    json args;
    std::string folder;
    std::string file_name;
};

TEST(SaveDialogRequest, DefaultPathStartsInTheRightFolder) {
    const std::vector<DefaultPathCase> cases{
        {json::object(), "/home/ann", ""},
        {{{"defaultPath", ""}}, "/home/ann", ""},
        {{{"defaultPath", "kestro.json"}}, "/home/ann", "kestro.json"},
        {{{"defaultPath", "/data/boards/work.json"}}, "/data/boards", "work.json"},
        {{{"defaultPath", "notes/work.json"}}, "/home/ann/notes", "work.json"},
        {{{"defaultPath", "/data/../srv/./b.json"}}, "/srv", "b.json"},
        {{{"defaultPath", "/data/boards/"}}, "/data/boards", ""},
    };
    for (const auto& c : cases) {
        // A relative path is joined to the folder passed here, so "notes/work.json" gives
        // /home/ann/notes. Dot segments are resolved before the split: "/data/../srv/./b.json"
        // becomes /srv/b.json, then /srv and b.json. A trailing slash leaves the name empty.
        const auto request = save_dialog::request_from(c.args, "/home/ann");
        ASSERT_TRUE(request.ok()) << c.args.dump() << ": " << request.error();
        EXPECT_EQ(request.value().folder, c.folder) << c.args.dump();
        EXPECT_EQ(request.value().file_name, c.file_name) << c.args.dump();
    }
}

TEST(SaveDialogRequest, FiltersAreTakenAsGivenOrRefused) {
    const json good = {{"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}};
    const auto request = save_dialog::request_from(good, "/home/ann");
    ASSERT_TRUE(request.ok()) << request.error();
    ASSERT_EQ(request.value().filters.size(), 1u);
    EXPECT_EQ(request.value().filters[0].name, "JSON");
    EXPECT_EQ(request.value().filters[0].extensions, std::vector<std::string>{"json"});

    // An extension becomes a "*.ext" pattern: nothing may widen it to other files.
    for (const json& bad : {json{{"filters", "json"}}, json{{"filters", {{{"name", "JSON"}}}}},
                            json{{"filters", {{{"name", "All"}, {"extensions", {"*"}}}}}},
                            json{{"filters", {{{"name", "Up"}, {"extensions", {"../x"}}}}}},
                            json{{"defaultPath", 3}}}) {
        // "*" and "../x" are well-formed text and fail on content alone; the other cases have the
        // wrong shape, such as a filter without extensions.
        EXPECT_FALSE(save_dialog::request_from(bad, "/home/ann").ok()) << bad.dump();
    }
}

class SaveDialogOperation : public ::testing::Test {
  protected:
    // Declared before host, which is built from its services, so it is constructed first and
    // destroyed last.
    fake::Platform platform;
    Host host{platform.services(),
              std::filesystem::path(::testing::TempDir()) / "kestro-save-dialog"};
    const json args = {{"defaultPath", "/data/kestro.json"},
                       {"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}};

    fake::Answer call() { return fake::call_command(host.commands(), "dialog|save", args); }
};

TEST_F(SaveDialogOperation, AnswersWhenTheDialogClosesAndGivesTheOverlayTheFocusBack) {
    // One way a dialog can end. A cancel is an empty optional and counts as success with a null
    // value; only a failed dialog gives an error, so an empty error tells the loop which field to
    // compare.
    struct Close {
        Result<std::optional<std::string>> chosen;
        json value;
        std::string error;
    };
    const std::vector<Close> closes{
        {std::optional<std::string>("/data/mine.json"), json("/data/mine.json"), ""},
        {std::optional<std::string>(), json(nullptr), ""},
        {fail("no display"), json(), "no display"},
    };
    platform.desktop.window.visible = true;
    for (const auto& close : closes) {
        // The fake records calls cumulatively; clearing them lets each round compare against
        // exactly its own.
        platform.desktop.window.calls.clear();
        fake::Answer answer;
        // Dispatched with its own callback, because the reply comes after dispatch has returned
        // and must land in a variable that is still being watched.
        host.commands().dispatch("dialog|save", args, Caller{"main", true}, [&](Reply reply) {
            answer.answered = true;
            if (reply.ok())
                answer.value = reply.value();
            else
                answer.error = reply.error();
        });
        // The overlay is left alone while the dialog is up: no hide, no focus taken from it.
        EXPECT_FALSE(answer.answered);
        EXPECT_TRUE(platform.desktop.window.calls.empty());
        // The fake runs the stored callback inside close(), so the reply and the focus call have
        // both happened when it returns.
        platform.dialogs.close(close.chosen);
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(platform.desktop.window.calls, std::vector<std::string>{"focus"});
        if (close.error.empty()) {
            EXPECT_EQ(answer.value, close.value);
        } else {
            EXPECT_EQ(answer.error, close.error);
        }
    }
    EXPECT_EQ(platform.dialogs.requests.back().folder, "/data");
    EXPECT_EQ(platform.dialogs.requests.back().file_name, "kestro.json");
}

TEST_F(SaveDialogOperation, OneDialogAtATime) {
    EXPECT_FALSE(call().answered);
    // The second call is answered at once with an error and never reaches the platform. Closing
    // the first dialog frees the slot, so three calls leave two recorded requests.
    EXPECT_EQ(call().error, "a file dialog is already open");
    platform.dialogs.close(std::optional<std::string>());
    EXPECT_FALSE(call().answered);
    EXPECT_EQ(platform.dialogs.requests.size(), 2u);
}

TEST_F(SaveDialogOperation, BadArgumentsOpenNoDialog) {
    const auto answer = fake::call_command(host.commands(), "dialog|save", {{"defaultPath", 1}});
    EXPECT_EQ(answer.error, "defaultPath must be text");
    // The refusal must come before the platform's save() is called, not after a dialog has
    // appeared.
    EXPECT_FALSE(platform.dialogs.open());
}

}  // namespace
}  // namespace kestro

#include "lib/desktop/font_families.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "call_command.hpp"
#include "lib/bridge/commands.hpp"
#include "test_files.hpp"

namespace kestro::fonts {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// fontconfig reads its configuration once per process, and every test runs in a process of its
// own: each sees only the fonts of its own folder.
class InstalledFonts : public ::testing::Test {
  protected:
    fs::path folder = testing_files::fresh_folder("kestro-fonts");

    void SetUp() override {
        fs::create_directories(folder / "fonts");
        std::ofstream(folder / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (folder / "fonts").string()
            << "</dir><cachedir>" << (folder / "cache").string() << "</cachedir></fontconfig>\n";
        setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
        // Two styles of one family, a font with a second family name, and another family.
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                 "DejaVuSans-ExtraLight.ttf", "DejaVuSansMono.ttf"}) {
            install(file);
        }
    }
    void TearDown() override { fs::remove_all(folder); }

    void install(const char* file) { fs::copy_file(kDejaVu / file, folder / "fonts" / file); }
};

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(InstalledFonts, EveryFamilyNameOnce) {
    auto families = installed_families();
    ASSERT_TRUE(families.ok()) << families.error();
    EXPECT_EQ(sorted(families.value()),
              (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Light", "DejaVu Sans Mono"}));
}

TEST_F(InstalledFonts, AFontInstalledSinceTheLastListShowsInTheNext) {
    ASSERT_TRUE(installed_families().ok());
    // fontconfig notices a change by the folder's time, counted in whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    install("DejaVuSerif.ttf");
    auto families = installed_families();
    ASSERT_TRUE(families.ok()) << families.error();
    EXPECT_NE(std::find(families.value().begin(), families.value().end(), "DejaVu Serif"),
              families.value().end());
    EXPECT_EQ(has_family("DejaVu Serif").value(), true);
}

TEST_F(InstalledFonts, AvailabilityAsksForTheFamilyItself) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"DejaVu Sans", true},
        {"dejavu sans mono", true},
        {"DejaVu Sans Light", true},
        // Installed elsewhere on the computer, but not in this test's fonts.
        {"DejaVu Serif", false},
        // Only a match of fontconfig's substitutes, not a font of that name.
        {"sans-serif", false},
        {"Arial", false},
        {"", false},
        {"DejaVu Sans\"; color: red", false},
        {"Deja\\Vu \\\"Sans", false},
        {std::string("DejaVu Sans\0Mono", 16), false},
        {"DejaVu \xff Sans", false},
        {std::string(500, 'x'), false},
    };
    for (const auto& [family, expected] : cases) {
        auto found = has_family(family);
        ASSERT_TRUE(found.ok()) << found.error();
        EXPECT_EQ(found.value(), expected) << family;
    }
}

TEST_F(InstalledFonts, OperationsAnswerThePage) {
    CommandTable table;
    register_font_operations(table);
    auto list = fake::call_command(table, "font|families");
    ASSERT_TRUE(list.value.has_value()) << list.error;
    EXPECT_TRUE(list.value->is_array());
    EXPECT_EQ(list.value->size(), 3u);
    EXPECT_EQ(fake::call_command(table, "font|has_family", {{"family", "DejaVu Sans"}}).value,
              json(true));
    EXPECT_EQ(fake::call_command(table, "font|has_family", {{"family", 5}}).error,
              "invalid args `family` for command `font|has_family`: "
              "[json.exception.type_error.302] type must be string, but is number");
    // The overlay's own page only.
    EXPECT_EQ(fake::call_command(table, "font|families", json::object(), {"main", false}).error,
              "Command font|families not allowed by ACL");
}

}  // namespace
}  // namespace kestro::fonts

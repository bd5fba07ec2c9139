/*
 * Checks that a data folder has one holder at a time: a second take() gives up after its wait with
 * a message naming the folder, and succeeds once the first holder is destroyed.
 */
#include "lib/instance/data_folder_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "test_files.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DataFolderLock, OneHolderAtATimeAndTheNextOneOnceItIsGone) {
    const auto root = testing_files::fresh_folder("kestro-lock");
    const auto folder = root / "data" / "com.kestro.app";
    std::optional<data_folder_lock::Held> first;
    {
        // The lock is moved out of this result, which then dies at the end of the block. The
        // refusal below therefore also shows that the move carried the lock along.
        auto taken = data_folder_lock::take(folder, 0ms);
        ASSERT_TRUE(taken) << taken.error();
        first.emplace(std::move(taken.value()));
    }
    EXPECT_TRUE(fs::exists(folder / ".lock"));

    const auto second = data_folder_lock::take(folder, 100ms);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "another Kestro is running with the data folder " + folder.string() +
                                  "; this start ends without changing anything there");

    first.reset();
    EXPECT_TRUE(data_folder_lock::take(folder, 0ms));
    fs::remove_all(root);
}

}  // namespace
}  // namespace kestro

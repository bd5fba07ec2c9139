/*
 * Puts a program, its temporaries and two look-alikes in one folder, locks one temporary, runs the
 * cleanup and compares the names that remain.
 */
#include "lib/update/self_install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace kestro {
namespace {

namespace fs = std::filesystem;

TEST(SelfInstall, AtStartTheTemporariesOfKilledInstallsGoAndALiveOneStays) {
    const auto folder = testing_files::fresh_folder("kestro-self-install");
    const auto target = folder / "kestro-host";
    // Only Ab12Cd is to go: longer1 has seven characters after the last dash instead of six, and
    // .other belongs to another program.
    for (const auto* name :
         {"kestro-host", ".kestro-host.update-Ab12Cd", ".kestro-host.update-Live01",
          ".kestro-host.update-longer1", ".other.update-Ab12Cd"}) {
        std::ofstream(folder / name) << "bytes";
    }
    // An install under way holds its lock.
    const int live = ::open((folder / ".kestro-host.update-Live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    // The descriptor stays open across this call, since closing it would drop the lock.
    self_install::remove_stale_temporaries(target);
    ::close(live);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".kestro-host.update-Live01", ".kestro-host.update-longer1",
                                        ".other.update-Ab12Cd", "kestro-host"}));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace kestro

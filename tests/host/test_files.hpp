#pragma once
// Files for the host tests: a folder no earlier run has seen, and whole files read back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kestro::testing_files {

// A new empty folder under the test run's temporary folder, its name starting with `name`.
inline std::filesystem::path fresh_folder(const std::string& name) {
    std::string pattern = ::testing::TempDir() + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for " + name);
    return pattern;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace kestro::testing_files

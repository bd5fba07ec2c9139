#pragma once
// Semantic versions ("1.4.0-beta.2+build.7"): parsing and precedence. Build metadata is read and
// ignored; a pre-release sorts below its release.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace kestro::semver {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
};

Result<Version> parse(std::string_view text);

// Negative, zero or positive as `a` sorts before, with or after `b`.
int compare(const Version& a, const Version& b);

// Whether `offered` is newer than `running`; either one not a version is an error.
Result<bool> is_newer(std::string_view offered, std::string_view running);

}  // namespace kestro::semver

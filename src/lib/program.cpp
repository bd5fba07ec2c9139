/*
 * Finds the running executable through the link that Linux keeps in /proc, returning a failure as
 * an error text.
 */
#include "program.hpp"

#include <system_error>

namespace kestro::program {

Result<std::filesystem::path> started_executable() {
    std::error_code failed;
    auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return fail(failed.message() + " (os error " + std::to_string(failed.value()) + ")");
    return path;
}

}  // namespace kestro::program

#include "lib/instance/program.hpp"

#include <cstdlib>
#include <system_error>

namespace kestro::program {

Result<std::filesystem::path> started_executable() {
    std::error_code failed;
    // Started through the launcher, the launcher is what users start; it names itself here.
    if (const char* launcher = std::getenv("KESTRO_LAUNCHER");
        launcher && std::filesystem::path(launcher).is_absolute()) {
        auto path = std::filesystem::canonical(launcher, failed);
        if (!failed) return path;
    }
    auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return fail(failed.message() + " (os error " + std::to_string(failed.value()) + ")");
    return path;
}

}  // namespace kestro::program

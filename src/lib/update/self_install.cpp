/*
 * Replaces a program file by writing the new bytes to a temporary file in the same folder and
 * renaming it over the target. A process that runs the old file keeps it, since the rename changes
 * only what the name refers to. check_executable and running_executable are separate steps:
 * replace_executable writes what it is given and does not inspect it. temporary_prefix ties the
 * writer to the cleanup, which finds leftovers by that name and tells them from live installs by
 * the lock.
 */
#include "lib/update/self_install.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/config.hpp"
#include "lib/store/posix_file.hpp"

namespace kestro::self_install {

namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#endif

std::string os_error(int number) {
    return std::string(std::strerror(number)) + " (os error " + std::to_string(number) + ")";
}

// "." + the program's name + ".update-" and the six characters mkstemp picks.
std::string temporary_prefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".update-";
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    // One write may take only part of the bytes, so the span shrinks by what was written. A signal
    // before anything was written gives EINTR, and the same bytes are tried again.
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return ok();
}

}  // namespace

Status check_executable(std::span<const std::uint8_t> bytes) {
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header) return fail("the update is not a program for Linux");
    // Copied out because the span's data need not be aligned for the header struct.
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return fail("the update is not a program for Linux");
    }
    // Class and byte order are tested before e_machine, whose value is meaningful only when the
    // header's layout matches this build.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_machine != kMachine) {
        return fail("the update is a program for another processor");
    }
    // A position-independent executable is ET_DYN like a library, but it has an entry point.
    if (header.e_type != ET_EXEC && !(header.e_type == ET_DYN && header.e_entry != 0)) {
        return fail("the update is not an executable program");
    }
    return ok();
}

Result<std::filesystem::path> running_executable() {
    std::error_code failed;
    auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) return fail(os_error(failed.value()));
    // The kernel marks an image whose file was replaced since it started.
    auto text = path.string();
    // After an update, "/opt/kestro (deleted)" becomes "/opt/kestro", where the new file now is.
    constexpr std::string_view kReplaced = " (deleted)";
    if (text.ends_with(kReplaced)) text.resize(text.size() - kReplaced.size());
    return std::filesystem::path(text);
}

Status replace_executable(const std::filesystem::path& target,
                          std::span<const std::uint8_t> bytes) {
    struct stat old {};
    // Read before anything is created, as the old file's mode is needed later and a missing target
    // ends the install here.
    if (::stat(target.c_str(), &old) != 0) {
        return fail("the program file " + target.string() + " cannot be read: " + os_error(errno));
    }
    const auto folder = target.parent_path();
    // The same folder keeps the rename within one file system, where it is atomic; across file
    // systems rename fails.
    std::string temp = (folder / (temporary_prefix(target) + "XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int why = errno;
        if (why == EACCES || why == EPERM || why == EROFS) {
            return fail("Kestro cannot replace its program in " + folder.string() + " (" +
                        os_error(why) +
                        "). It was installed by your package manager: update it through your "
                        "package manager, or download it from " +
                        std::string(config::kProductSiteHost) + ".");
        }
        return fail("the update cannot be written to " + folder.string() + ": " + os_error(why));
    }
    // A second descriptor holds the lock until after the rename; see remove_stale_temporaries.
    const posix::Fd lock(::dup(fd));
    auto written =
        lock.get() >= 0 && ::flock(lock.get(), LOCK_EX) == 0 ? ok() : fail(os_error(errno));
    if (written) written = write_all(fd, bytes);
    // mkostemp creates the file with mode 0600, so without this the program could not be run. The
    // mask drops the file type: 0100755 becomes 0755.
    if (written && ::fchmod(fd, old.st_mode & 07777) != 0) written = fail(os_error(errno));
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (written && ::fsync(fd) != 0) written = fail(os_error(errno));
    // Closes in every case, but an earlier error is kept as the one to report.
    if (::close(fd) != 0 && written) written = fail(os_error(errno));
    if (written && ::rename(temp.c_str(), target.c_str()) != 0) written = fail(os_error(errno));
    if (!written) {
        ::unlink(temp.c_str());
        return fail("the update cannot be written to " + folder.string() + ": " + written.error());
    }
    // The rename itself is on disk only once the folder is.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // A folder that cannot be opened or flushed is not reported: the new program is already in
    // place.
    return ok();
}

void remove_stale_temporaries(const std::filesystem::path& target) {
    const auto prefix = temporary_prefix(target);
    posix::remove_stale_temporaries(target.parent_path(), [&prefix](std::string_view name) {
        // The exact length spares other files. For "kestro" the prefix has 15 characters, so
        // ".kestro.update-a1B2c3" with 21 matches and ".kestro.update-notes.txt" does not.
        return name.size() == prefix.size() + 6 && name.starts_with(prefix);
    });
}

}  // namespace kestro::self_install

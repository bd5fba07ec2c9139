/*
 * Prepares a process for replacing itself by exec, which keeps both its children and its open
 * descriptors. Children are found through /proc, asked to end, and killed if they outstay the
 * grace period; descriptors are only marked, so they keep working until the exec happens.
 */
#include "lib/instance/restart_cleanup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestro::restart_cleanup {

namespace {

// The process ids whose parent is this process, read from /proc.
std::vector<pid_t> child_processes() {
    std::vector<pid_t> children;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Entries that are not process ids, such as "self", give 0 or leave characters unread.
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        // A process may end between the listing and this read; it is skipped.
        if (!std::getline(stat, line)) continue;
        // The name in parentheses may hold spaces and parentheses: the fields follow the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // For "42 (a) b) S 7 ..." this leaves " S 7 ...", so the state is S and the parent 7.
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (fields >> state >> parent && parent == self)
            children.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

// Reaps children that have ended; true once none is left.
bool reap_ended() {
    for (;;) {
        const pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid > 0) continue;
        // A result of 0 means children are still running; ECHILD means there are none.
        return pid < 0 && errno == ECHILD;
    }
}

}  // namespace

void end_child_processes(std::chrono::milliseconds grace) {
    for (pid_t child : child_processes()) kill(child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // Reaping comes before the deadline check, so a process without children returns at once.
    while (!reap_ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The list is read afresh, so it leaves out children already reaped, whose ids may
            // since belong to other processes.
            for (pid_t child : child_processes()) kill(child, SIGKILL);
            // Blocks until waitpid reports no children; a signal that interrupts the wait does not
            // end it early.
            while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void close_descriptors_on_exec() {
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11: one descriptor at a time.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    const int own = dirfd(fds);
    while (const dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        // Skips the standard streams and the listing's own descriptor, which closedir closes. "."
        // and ".." convert to 0 and are skipped too.
        if (fd > 2 && fd != own) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    closedir(fds);
}

}  // namespace kestro::restart_cleanup

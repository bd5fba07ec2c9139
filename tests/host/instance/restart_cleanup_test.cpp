/*
 * Checks what is tidied up around a restart, using real processes and descriptors: children are
 * ended and reaped within a bounded time, and descriptors above standard error are marked to close
 * on exec.
 */
#include "lib/instance/restart_cleanup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kestro {
namespace {

using namespace std::chrono_literals;

// The child never returns from here, so it can't run the rest of the tests. A failed fork returns
// -1, which the caller checks.
pid_t start_child(bool ignores_terminate) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (ignores_terminate) signal(SIGTERM, SIG_IGN);
        for (;;) pause();
    }
    return pid;
}

TEST(RestartCleanup, EndsAndReapsEveryChildEvenOneThatIgnoresTheRequest) {
    const pid_t polite = start_child(false);
    const pid_t stubborn = start_child(true);
    ASSERT_GT(polite, 0);
    ASSERT_GT(stubborn, 0);
    // Let the stubborn one install its handler before it is asked.
    usleep(50'000);
    const auto started = std::chrono::steady_clock::now();
    // The polite child dies of SIGTERM. The other ignores it, so it has to be ended by force once
    // the 300 ms are over.
    restart_cleanup::end_child_processes(300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Reaped: no zombie is left to wait for.
    errno = 0;
    // With -1 this asks about any child: 0 would mean one is still running, while -1 with ECHILD
    // means none is left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(kill(polite, 0), -1);
    EXPECT_EQ(kill(stubborn, 0), -1);
}

TEST(RestartCleanup, DescriptorsAboveStandardErrorCloseOnExec) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Confirms that the flag starts cleared; otherwise the checks after the call would prove
    // nothing.
    ASSERT_EQ(fcntl(pipe_ends[0], F_GETFD) & FD_CLOEXEC, 0);
    const int stderr_flags = fcntl(2, F_GETFD);
    restart_cleanup::close_descriptors_on_exec();
    EXPECT_NE(fcntl(pipe_ends[0], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(pipe_ends[1], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(2, F_GETFD), stderr_flags);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}  // namespace
}  // namespace kestro

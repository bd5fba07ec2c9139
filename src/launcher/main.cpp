// `kestro`: decides, before any toolkit is loaded, whether this start is the only instance. The
// first start takes the lock, opens the hand-over socket and becomes the host (exec, same
// process, both descriptors inherited); a later start hands its launch to the running instance
// and ends. Links nothing but the C and C++ runtimes, so a second start costs little more than an
// exec.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "lib/instance/handover.hpp"
#include "lib/instance/instance_place.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// How long a start waits for a running instance that is still starting itself.
constexpr auto kWaitForHolder = std::chrono::seconds(10);

void report(const std::string& message) {
    std::fprintf(stderr, "Kestro: %s\n", message.c_str());
}

std::string self_path() {
    std::string path(PATH_MAX, '\0');
    const auto length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path;
}

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Runs the host in this process. `lock` and `listener` (-1 when later starts cannot hand over)
// stay open across the exec.
[[noreturn]] void become_host(char** argv, int lock, int listener, const std::string& notes) {
    const std::string self = self_path();
    const std::string host = self.substr(0, self.rfind('/') + 1) + "kestro-host";
    const std::string fds = std::to_string(lock) + ":" + std::to_string(listener);
    setenv("KESTRO_INSTANCE", fds.c_str(), 1);
    if (!notes.empty()) setenv("KESTRO_INSTANCE_NOTES", notes.c_str(), 1);
    // A restart starts here again, not at the host.
    setenv("KESTRO_LAUNCHER", self.c_str(), 1);
    argv[0] = const_cast<char*>(host.c_str());
    execv(host.c_str(), argv);
    report("cannot start " + host + ": " + std::strerror(errno));
    std::exit(1);
}

// The lock is ours: whatever socket is there was left by a dead instance.
int listen_at(const std::string& path, std::string& notes) {
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    const auto address = address_of(path);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0) {
        notes += "later starts cannot hand over: " + path + ": " + std::strerror(errno) + "\n";
        if (listener >= 0) close(listener);
        return -1;
    }
    return listener;
}

// Waits until `channel` is ready for `events`, but not past `deadline`.
bool ready(int channel, short events, Clock::time_point deadline) {
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{channel, events, 0};
        const int polled = poll(&wait, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) continue;
        return polled == 1 && (wait.revents & events);
    }
}

// True once the running instance has answered that it took the launch. The channel never blocks:
// a holder that has stopped leaves its backlog full, where a blocking connect waits for ever. A
// start that gives up closes the channel, and the holder then drops the launch unanswered.
bool hand_over(const std::string& path, const std::string& message, Clock::time_point deadline) {
    const int channel = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel < 0) return false;
    const auto address = address_of(path);
    bool connected =
        connect(channel, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS && ready(channel, POLLOUT, deadline)) {
        int error = 0;
        socklen_t size = sizeof error;
        connected = getsockopt(channel, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    std::string_view left = message;
    while (connected && !left.empty()) {
        const ssize_t sent = send(channel, left.data(), left.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            left.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        const bool full = sent < 0 && (errno == EAGAIN || errno == EINTR);
        connected = full && ready(channel, POLLOUT, deadline);
    }
    char answer = 0;
    const bool taken = connected && ready(channel, POLLIN, deadline) &&
                       recv(channel, &answer, 1, 0) == 1 && answer == kestro::handover::kAck;
    close(channel);
    return taken;
}

}  // namespace

int main(int argc, char** argv) {
    const auto choice = kestro::instance::choose_place(std::getenv("XDG_RUNTIME_DIR"),
                                                       std::getenv("XDG_CACHE_HOME"),
                                                       std::getenv("HOME"), getuid());
    std::string notes;
    for (const auto& note : choice.notes) notes += note + "\n";
    // Without the lock a start cannot know whether Kestro runs already: it never risks a second.
    if (!choice.place) {
        for (const auto& note : choice.notes) report(note);
        report("no private folder for the instance lock; this start ends");
        return 1;
    }
    const auto& place = *choice.place;
    const int lock = open(place.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (lock < 0) {
        report("the instance lock " + place.lock + " cannot be opened: " + std::strerror(errno) +
               "; this start ends");
        return 1;
    }

    kestro::handover::Launch launch;
    if (char* folder = getcwd(nullptr, 0)) {
        launch.folder = folder;
        std::free(folder);
    }
    launch.arguments.assign(argv + 1, argv + argc);
    const auto message = kestro::handover::encode(launch);

    const auto deadline = Clock::now() + kWaitForHolder;
    while (true) {
        if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
            const int listener = listen_at(place.socket, notes);
            become_host(argv, lock, listener, notes);
        }
        if (errno != EWOULDBLOCK) {
            report("the instance lock cannot be taken: " + std::string(std::strerror(errno)));
            return 1;
        }
        if (!message) {
            report("Kestro is running; this start cannot hand over: " + message.error());
            return 1;
        }
        // Held: the holder is either ready (it answers), still starting (the socket is not there
        // yet, or it answers once its loop runs), or dying (the lock comes free).
        if (hand_over(place.socket, message.value(), deadline)) return 0;
        if (Clock::now() >= deadline) {
            report("Kestro is running but did not answer; this start ends");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/*
 * Receives launches from later starts of the program over an inherited listening socket, all on
 * the main loop and without blocking it. take_handovers stores the callback and watches the
 * listener; on_incoming accepts a connection and gives it a reader and a timer. on_readable
 * gathers bytes until they decode to a launch or are refused. Whichever of the reader and timer
 * finishes first ends the connection through drop.
 */
#include "gtk_handover.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lib/log.hpp"

namespace kestro::gtk {
namespace {

constexpr std::string_view kLogTarget = "kestro::instance";
// A caller that connects and never finishes its message is dropped after this long.
constexpr guint kConnectionSeconds = 5;

std::function<void(const handover::Launch&)>& handler() {
    static std::function<void(const handover::Launch&)> on_launch;
    return on_launch;
}

// One accepted caller, owned by its two event sources. A source id of 0 means there is nothing to
// remove.
struct Connection {
    int fd;
    std::string received;
    guint reader = 0;
    guint timer = 0;
};

// Removes both sources before freeing, since either would otherwise run later with a dangling
// pointer. A source calling this from its own callback clears its id first and ends by returning
// G_SOURCE_REMOVE.
void drop(Connection* connection) {
    if (connection->reader) g_source_remove(connection->reader);
    if (connection->timer) g_source_remove(connection->timer);
    close(connection->fd);
    delete connection;
}

gboolean on_timeout(gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    connection->timer = 0;
    drop(connection);
    return G_SOURCE_REMOVE;
}

gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    char chunk[4096];
    const ssize_t size = recv(connection->fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (size < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    // Zero means the caller closed before its message was complete.
    if (size <= 0) {
        connection->reader = 0;
        drop(connection);
        return G_SOURCE_REMOVE;
    }
    connection->received.append(chunk, static_cast<std::size_t>(size));
    // Decodes everything received so far, as a message may come in pieces: one of 5000 bytes needs
    // at least two reads of up to 4096.
    const auto decoded = handover::decode(connection->received);
    if (decoded.progress == handover::Progress::Incomplete) return G_SOURCE_CONTINUE;
    if (decoded.progress == handover::Progress::Refused) {
        log::warn(kLogTarget, "a hand-over was refused: " + decoded.reason);
    } else if (send(connection->fd, &handover::kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
        // Answered first, so the start ends without waiting for the toggle.
        handler()(decoded.launch);
    } else {
        // The start gave up waiting and told its user so: its launch must not act now.
        log::info(kLogTarget, "a start gave up before its hand-over was taken; ignored");
    }
    connection->reader = 0;
    drop(connection);
    return G_SOURCE_REMOVE;
}

bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

gboolean on_incoming(gint listener, GIOCondition, gpointer) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return G_SOURCE_CONTINUE;
    if (!same_user(fd)) {
        close(fd);
        return G_SOURCE_CONTINUE;
    }
    auto* connection = new Connection{fd, {}};
    connection->reader = g_unix_fd_add(fd, G_IO_IN, on_readable, connection);
    // Set once and not renewed by arriving data, so the limit covers the whole exchange.
    connection->timer = g_timeout_add_seconds(kConnectionSeconds, on_timeout, connection);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void take_handovers(std::function<void(const handover::Launch&)> on_launch) {
    if (const char* notes = std::getenv("KESTRO_INSTANCE_NOTES")) {
        std::istringstream lines(notes);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) log::warn(kLogTarget, line);
        }
        unsetenv("KESTRO_INSTANCE_NOTES");
    }
    const char* fds = std::getenv("KESTRO_INSTANCE");
    int lock = -1;
    int listener = -1;
    // The form is "lock:listener": "3:4" means descriptor 3 holds the lock and 4 is the socket.
    // The lock's descriptor is not closed here, as it has to stay open while the program runs.
    if (!fds || std::sscanf(fds, "%d:%d", &lock, &listener) != 2) return;
    unsetenv("KESTRO_INSTANCE");
    // The web engine's processes must not inherit them: a helper outliving us would keep the
    // lock held.
    if (fcntl(lock, F_SETFD, FD_CLOEXEC) != 0) return;
    if (listener < 0 || fcntl(listener, F_SETFD, FD_CLOEXEC) != 0) return;
    // A caller can vanish between the wake-up and the accept; a blocking listener would then stall
    // the main loop.
    fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
    handler() = std::move(on_launch);
    g_unix_fd_add(listener, G_IO_IN, on_incoming, nullptr);
}

}  // namespace kestro::gtk

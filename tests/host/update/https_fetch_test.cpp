/*
 * Fetches over HTTPS from a loopback port where nothing listens and checks that the failure
 * carries the shared protocol text for an unreachable update server.
 */
#include "lib/update/https_fetch.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "generated/protocol_table.hpp"

namespace kestro {
namespace {

// A loopback port that was free a moment ago: a connection to it is refused.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero here, so bind picks a free one and getsockname writes it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The socket address holds the port in network byte order, while the URL needs it as a plain
    // number.
    return ntohs(address.sin_port);
}

TEST(HttpsFetch, AServerThatCannotBeReachedIsSaidInTheUsersWords) {
    https_fetch::Request request;
    request.url = "https://127.0.0.1:" + std::to_string(closed_port()) + "/manifest.json";
    request.what = "the update manifest";
    request.max_bytes = 1024;
    const auto fetched = https_fetch::fetch(request);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), protocol::kUnreachableUpdateServer);
}

}  // namespace
}  // namespace kestro

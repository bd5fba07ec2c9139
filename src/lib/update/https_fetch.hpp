#pragma once
// Fetches one resource over HTTPS: the address and every redirect must be https, the connection
// and the whole transfer are bounded in time, and the body in size.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace kestro::https_fetch {

struct Request {
    std::string url;
    // What is fetched, for error texts: "the update manifest".
    std::string what;
    std::size_t max_bytes = 0;
    std::chrono::seconds connect_timeout{15};
    std::chrono::seconds total_timeout{60};
    // A file of certificate authorities to trust instead of the system's; empty for the system's.
    std::string ca_file;
    // Bytes received so far and the announced total (0 when unknown).
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
    // Set from another thread to abandon the transfer.
    const std::atomic<bool>* cancelled = nullptr;
};

bool is_https(std::string_view url);

Result<std::vector<std::uint8_t>> fetch(const Request& request);

}  // namespace kestro::https_fetch

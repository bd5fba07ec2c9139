/*
 * Downloads one resource into memory with a blocking libcurl transfer. fetch checks the address,
 * sets up a handle and runs it; meanwhile libcurl calls on_data and on_progress, which share one
 * Transfer with fetch. Either callback can stop the transfer through its return value. fetch then
 * turns the flag or libcurl's code into an error text, and a partial body is dropped.
 */
#include "lib/update/https_fetch.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "generated/protocol_table.hpp"

namespace kestro::https_fetch {

namespace {

// Lives on fetch's stack for one transfer. The reference to the caller's request stays valid
// because fetch does not return before the transfer ends.
struct Transfer {
    const Request& request;
    std::vector<std::uint8_t> body;
    bool too_large = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto length = size * count;
    // Checked before the insert, so the body stays within the limit: with max_bytes 100 and 90
    // held, a piece of 10 fits and one of 11 ends the transfer. libcurl reports that stop as a
    // plain write error, hence the flag.
    if (transfer.body.size() + length > transfer.request.max_bytes) {
        transfer.too_large = true;
        return 0;  // ends the transfer
    }
    transfer.body.insert(transfer.body.end(), data, data + length);
    return length;
}

int on_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto& request = transfer.request;
    // A nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which fetch reports as
    // cancelled.
    if (request.cancelled && request.cancelled->load()) return 1;
    if (request.progress && received > 0) {
        request.progress(static_cast<std::uint64_t>(received),
                         static_cast<std::uint64_t>(total > 0 ? total : 0));
    }
    return 0;
}

std::string size_text(std::size_t bytes) {
    // 8388608 gives "8 MiB"; 8388609 gives "8388609 bytes".
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

bool is_https(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != kScheme[i]) return false;
    }
    return true;
}

Result<std::vector<std::uint8_t>> fetch(const Request& request) {
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!is_https(request.url)) {
        return fail(request.url + " does not use a secure protocol (https)");
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail("the network library could not start");
    Transfer transfer{request, {}, false};
    char error[CURL_ERROR_SIZE] = {};
    auto* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects have a protocol list of their own; is_https sees just the first address.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
    // Lets libcurl refuse at once when the server announces too large a size. The count in on_data
    // covers a size that was not announced.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    // Makes a status of 400 or above an error; otherwise the server's error page would be returned
    // as the resource.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for timeouts, which would affect the whole process when
    // several threads run.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Kestro updater");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls on_progress only with this switched off, so cancelling depends on it as well.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (!request.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str());

    const auto code = curl_easy_perform(handle);
    // Comes before the general error branch, where a stop by on_data would read as a failed write.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return fail(request.what + " is larger than " + size_text(request.max_bytes) + "; refused");
    }
    if (code != CURLE_OK) {
        if (code == CURLE_ABORTED_BY_CALLBACK) return fail(request.what + ": cancelled");
        // The address itself was checked above: only a redirect can lead to another protocol.
        if (code == CURLE_UNSUPPORTED_PROTOCOL) {
            return fail("The update server sent an insecure address");
        }
        // Offline, or the server is down: the page says so in its own words, and a quiet check
        // needs no error record for it.
        if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
            code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT) {
            return fail(std::string(protocol::kUnreachableUpdateServer));
        }
        // The buffer holds libcurl's detailed message when it wrote one; the generic text for the
        // code is the fallback.
        const std::string detail = error[0] ? error : curl_easy_strerror(code);
        return fail(request.what + " could not be fetched from " + request.url + ": " + detail);
    }
    return std::move(transfer.body);
}

}  // namespace kestro::https_fetch

// Fetching the feed with libcurl.
#include <curl/curl.h>

#include <mutex>

#include <fmt/format.h>

#include "app/update/update.h"
#include "core/text/unicode.h"

namespace kestrin::app::update {

namespace {

// What keep_body shares with fetch: the handle to ask for the status, the bytes kept so far, and a
// flag that tells a stop at the size limit apart from other write failures.
struct Body {
    CURL* handle = nullptr;
    std::string data;
    bool over_limit = false;
};

// Keeps the body of a 200 answer up to the limit; any other answer's body is not wanted.
size_t keep_body(char* ptr, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(body->handle, CURLINFO_RESPONSE_CODE, &status);
    // Reporting the bytes as taken lets the transfer run to its end, so fetch can name the status;
    // a smaller count would end it as a write error.
    if (status != 200) return n;
    // Tested before appending, so data stays within the limit; a body of exactly BODY_LIMIT bytes
    // still passes.
    if (body->data.size() + n > BODY_LIMIT) {
        body->over_limit = true;
        return CURL_WRITEFUNC_ERROR;
    }
    body->data.append(ptr, n);
    return n;
}

// Frees the header list and the handle on every return path of fetch. libcurl keeps only a pointer
// to the list, so it has to live until the transfer is done.
struct Handle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Handle() {
        curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

}  // namespace

std::expected<std::string, std::string> fetch(std::string_view url, std::chrono::milliseconds timeout,
                                              std::string_view schemes) {
    // curl_global_init runs once per process, even when several worker threads call fetch at the
    // same time.
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Handle h;
    if (!h.curl) return std::unexpected(std::string("the HTTP client could not be set up"));
    Body body{.handle = h.curl};
    char error[CURL_ERROR_SIZE] = {};
    // A string_view need not end in a null byte, which libcurl's string options require.
    const std::string url_text(url);
    const std::string scheme_list(schemes);
    const std::string user_agent = fmt::format("Kestrin-Connect/{}", VERSION);
    h.headers = curl_slist_append(h.headers, "Accept: application/json");

    curl_easy_setopt(h.curl, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, scheme_list.c_str());
    curl_easy_setopt(h.curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme_list.c_str());
    curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h.curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
    curl_easy_setopt(h.curl, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, error);

    CURLcode rc = curl_easy_perform(h.curl);
    long status = 0;
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    std::string detail = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));

    // Asked before rc: stopping in keep_body also makes rc a write error, whose text would hide
    // the real reason.
    if (body.over_limit) {
        return std::unexpected(fmt::format("the response body is larger than request limit: {}", BODY_LIMIT));
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) return std::unexpected(fmt::format("timeout: {}", detail));
    if (rc != CURLE_OK) return std::unexpected(detail);
    // An HTTP error still leaves rc at CURLE_OK, since the transfer itself worked, so the status
    // is judged separately.
    if (status >= 400 && status <= 599) return std::unexpected(fmt::format("http status: {}", status));
    if (status != 200) return std::unexpected(fmt::format("latest.json answered HTTP {}", status));
    if (!text::valid_utf8(body.data)) return std::unexpected(std::string("the response body is not UTF-8 text"));
    return std::move(body.data);
}

}  // namespace kestrin::app::update

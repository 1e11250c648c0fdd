// HTTP GET on libcurl: one easy handle per request, so requests on different threads share nothing.
#include "platform/web/http_get.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace platform {
namespace {

// Per-request state shared by both callbacks through their user pointer; lastCount and lastByte
// record when the downloaded count last grew, and the two flags say which callback aborted, so
// httpGet can word the error.
struct Transfer {
    HttpReply* reply;
    const HttpOptions* options;
    std::chrono::steady_clock::time_point lastByte;
    curl_off_t lastCount = 0;
    bool tooLarge = false;
    bool stalled = false;
};

// libcurl fails the transfer when the callback returns fewer than size * count bytes. A chunk that
// would push the body past maxBodyBytes is refused whole: with the 4 MiB default, a 16 KiB chunk
// arriving at 4 MiB minus 1 KiB appends nothing.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->reply->body.size() + n > t->options->maxBodyBytes) {
        t->tooLarge = true;
        return 0; // makes libcurl fail the transfer
    }
    t->reply->body.append(data, n);
    return n;
}

// A non-zero return aborts the transfer. Cancel is checked first. Any change in the downloaded
// count resets the stall clock; only when receiveTimeoutMs passes with no new bytes is the
// transfer marked stalled.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->options->cancel && t->options->cancel->load(std::memory_order_relaxed))
        return 1;
    auto now = std::chrono::steady_clock::now();
    if (downloaded != t->lastCount) {
        t->lastCount = downloaded;
        t->lastByte = now;
        return 0;
    }
    if (now - t->lastByte > std::chrono::milliseconds(t->options->receiveTimeoutMs)) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

// curl_global_init is not thread-safe, so call_once runs it a single time however many threads
// reach httpGet.
void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

HttpReply httpGet(const std::string& url, const HttpOptions& options)
{
    initOnce();
    HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "no HTTP handle";
        return reply;
    }
    // lastByte starts at the request's start, so the wait before the first byte counts toward the
    // receive time-out.
    Transfer t{&reply, &options, std::chrono::steady_clock::now()};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // This keeps libcurl from using signals for its time-outs, which multithreaded use requires.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only http and https are accepted, for the first URL and for each of at most five redirects.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // libcurl calls the progress callback only while NOPROGRESS is 0; without it, cancel and the
    // receive time-out would never be checked.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    CURLcode rc = curl_easy_perform(curl);
    // Any completed exchange counts as received, error statuses such as 404 included; the status
    // is read from the handle.
    if (rc == CURLE_OK) {
        reply.received = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        // A partial body is dropped. The flags are tested before libcurl's message, because an
        // abort from a callback reaches here only as a generic write or callback error.
        reply.body.clear();
        if (t.tooLarge)
            reply.error = "reply too large";
        else if (t.stalled)
            reply.error = "receive time-out";
        else
            reply.error = curl_easy_strerror(rc);
    }
    curl_easy_cleanup(curl);
    return reply;
}

} // namespace platform
